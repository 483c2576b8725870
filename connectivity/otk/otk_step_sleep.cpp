#include "connectivity/otk/otk_steps.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/sys_tick.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/clock/clock.h"
#include "platform/clock/peer_wait.h"
#include "sound/messages/playmsg.h"

#include <ctime>

namespace {

// The test's clock: 2023-01-01 19:10:53, a minute before the alarm.
std::time_t testLocalTime()
{
  std::tm time{};
  time.tm_year = 2023 - 1900;
  time.tm_mon = 0;
  time.tm_mday = 1;
  time.tm_hour = 19;
  time.tm_min = 10;
  time.tm_sec = 53;
  return timegm(&time);
}

// The board tells of the alarm through its callback thread, which may run just after the wake.
bool alarmWokeTheDevice()
{
  constexpr uint32_t kNoticeMs = 1000;
  constexpr uint32_t kPollMs = 20;
  const uint32_t bound = clock_peer_wait_ms(kNoticeMs);
  const uint32_t start = GetTickCount();
  for (;;) {
    if (cPlayerEvents::getInstance().takeAlarmTrigger()) return true;
    if (GetTickCount() - start >= bound) return false;
    Sleep(kPollMs);
  }
}

}  // namespace

int OtkTestSleep()
{
  sdlog_message("OtkTestSleep");
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  settings->flush();
  cBoardCtl& board = cBoardCtl::getInstance(true);
  clock_set_local_time(testLocalTime());
  board.userPushtime();
  board.userSetalarm(19, 11, true);
  settings->flush();
  board.usbHost(false);
  set_led(false);
  system_sleep();
  set_led(true);
  board.usbHost(true);
  if (alarmWokeTheDevice()) {
    SayMessage("MSGID_DONE", true);
    return 1;
  }
  // The device woke by something else: the alarm did not work, and this step must not pass on
  // to the factory reset that follows the last step.
  SayMessage("MSGID_ERROR", true);
  return 0;
}
