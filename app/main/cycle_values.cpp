#include "app/main/cycle_values.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"

#include <algorithm>

std::atomic<int> g_long_oper_method{2};

int long_oper_method_in_range(int stored)
{
  if (stored >= 3) return 0;
  if (stored < 0) return 2;
  return stored;
}

void main_cycle_read_values()
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  g_aloud_scheme = std::clamp(settings->getInt("aloud_scheme", 0), 0, 3);
  phrase_set_narrator_select(std::clamp(settings->getInt("narrator_select", 1), 0, 1));
  // Also clamps "sleep_after" into g_auto_sleep_time.
  settings->readControlMode();
  g_long_oper_method = long_oper_method_in_range(settings->getInt("long_oper_method", 2));
}
