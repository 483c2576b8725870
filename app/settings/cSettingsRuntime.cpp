/*
 * Gives typed access to the single settings store, turning its text values into numbers and
 * forcing them into range on the way out. Changes go through the base class's cache, and most wait
 * for a later flush. Reading the control mode also updates two program-wide variables.
 */
#include "app/settings/cSettingsRuntime.h"

#include "app/hooks/sound_hooks.h"
#include "app/settings/settings_hooks.h"
#include "app/settings/settings_text.h"
#include "app/text/text_format.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <algorithm>

int g_auto_sleep_time = 900;
int g_simplified_control = 1;

cSettingsRuntime* cSettingsRuntime::getInstance(bool noFlush)
{
  static cSettingsRuntime instance(cCompexDbWrapper::getInstance());
  // Every call retries opening books2.db while it is not open.
  cCompexDbWrapper::getInstance();
  if (!noFlush) instance.flush();
  return &instance;
}

cSettingsRuntime::cSettingsRuntime(cCompexDbWrapper* database) : cSettingsBase(database) {}

cSettingsRuntime::~cSettingsRuntime() = default;

unsigned cSettingsRuntime::getAlarm()
{
  unsigned value = 0;
  // Text that does not parse gives 0, whatever the parser left in value.
  return settings_parse_unsigned(getValue("alarm", "0"), value) ? value : 0;
}

void cSettingsRuntime::setAlarm(unsigned value)
{
  setString("alarm", string_printf("%u", value));
}

int cSettingsRuntime::longOperMethod(int step)
{
  int value = getInt("long_oper_method", 2) + step;
  // With step 1, 2 becomes 3 and wraps to 0; with step -1, 0 becomes -1 and wraps to 2.
  if (value > 2) value = 0;
  if (value < 0) value = 2;
  if (step != 0) setInt("long_oper_method", value, true);
  return value;
}

int cSettingsRuntime::getRateMp3()
{
  return std::clamp(getInt("rate_mp3", 4), 0, 15);
}

bool cSettingsRuntime::isBtEnabled(bool speak)
{
  const bool enabled = settings_hook_board_kind() == 2 && getInt("enable_bt", 1) != 0;
  if (!enabled && speak) sound_hook_say("MSGID_BT_IS_OFF_BY_SETTINGS", true);
  return enabled;
}

int cSettingsRuntime::readControlMode()
{
  if (getInt("control_mode", 1) >= 1) {
    g_simplified_control = 1;
    setInt("book_pass_by", 2, false);
    setInt("play_mode", 0, false);
  } else {
    g_simplified_control = 0;
  }
  const int sleepAfter = getInt("sleep_after", 900);
  // A stored 5 sets the global to 15 but is returned as 5.
  g_auto_sleep_time = std::clamp(sleepAfter, 15, 3600);
  return sleepAfter;
}
