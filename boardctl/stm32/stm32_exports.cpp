// The exports that reach the microcontroller directly: the LED, the clock and the alarm.
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"

// The result 1 says that the frame was written, not that the LED changed: no acknowledgement is
// awaited.
extern "C" int user_setled(int led, int status)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+ led = %d, status = %d", __func__, led, status);
  // Tested before the link is touched, so a refused call sends nothing even when the port is
  // already open.
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  const bool sent = stm32SetLed(led, status);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return = %s", __func__, sent ? "TRUE" : "FALSE");
  return sent ? 1 : 0;
}

extern "C" int user_pushtime()
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+", __func__);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  const bool acknowledged = stm32PushTime(now);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return %s", __func__, acknowledged ? "true" : "false");
  return acknowledged ? 1 : 0;
}

// Every nonzero value of set, a negative one too, sets the alarm. With 0 the hour and minute are
// still logged but do not reach the link. The call blocks until the acknowledgement comes or the 5
// s pass.
extern "C" int user_setalarm(int hour, int minute, int set)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s+ hour = %d, minute = %d, set = %d", __func__, hour, minute, set);
  if (board_refused(LOG_PREFIX_CORE, __func__)) return 0;
  const bool acknowledged = set != 0 ? stm32SetAlarm(hour, minute) : stm32ClearAlarm();
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s- return %s", __func__, acknowledged ? "true" : "false");
  return acknowledged ? 1 : 0;
}
