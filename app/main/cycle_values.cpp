/*
 * Copies stored settings into process-wide variables, bringing values that are out of range back
 * into it.
 */
#include "app/main/cycle_values.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"

#include <algorithm>

// Stays 2 until main_cycle_read_values() has run.
std::atomic<int> g_long_oper_method{2};

void main_cycle_read_values()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  // A stored 7 becomes 3 and a stored -1 becomes 0.
  g_aloud_scheme = std::clamp(settings->getInt("aloud_scheme", 0), 0, 3);
  phrase_set_narrator_select(std::clamp(settings->getInt("narrator_select", 1), 0, 1));
  // Also clamps "sleep_after" into g_auto_sleep_time.
  settings->readControlMode();
  g_long_oper_method = settings->longOperMethod(0);
}
