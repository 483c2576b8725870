/*
 * Exercises the player's free-standing actions: judging file names, choosing the sound output,
 * announcing a lost Bluetooth device, confirming a shutdown and sleeping. Board and hook calls go
 * into one shared journal, spoken messages into a sound recorder. The tests compare complete
 * recorded lists, so an extra call or a changed order fails them as surely as a missing one.
 */
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "platform/clock/clock.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

using Says = std::vector<std::string>;

// The whole text after the last dot decides: "a.b.wv" passes, "a.mp3x" does not. A dot with
// nothing before it (".mp3") or nothing after it ("name.") is refused.
TEST(IsPlayableFile, EnabledExtensionsWhateverTheirCase)
{
  struct sCase {
    const char* name;
    bool playable;
  };
  const sCase cases[] = {
      {"track.Mp3", true}, {"A.FLAC", true}, {"book.m4b", true}, {"x.opus", true}, {"a.b.wv", true},
      {"x.lkf", false},    {"x.GKF", false}, {"abc", false},     {"a.mp3x", false}, {".mp3", false},
      {"noextension", false}, {"name.", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_playable_file(c.name), c.playable) << c.name;
}

TEST(IsPlayableFile, AnOverlongNameIsLoggedAndStillExamined)
{
  cLogCapture log;
  // 300 letters plus ".mp3" make 304 characters, beyond the 260 named in the logged condition. The
  // check reports this but does not abort, so the extension is still found.
  const std::string name = std::string(300, 'a') + ".mp3";
  EXPECT_TRUE(is_playable_file(name.c_str()));
  EXPECT_TRUE(log.contains("SDLOG_ASSERT failed at play(62): 'n<260'"));
}

TEST(CheckJackState, SelectsTheOutputByTheHeadphones)
{
  cJournal journal;
  cFakeKeyHooks hooks(journal);
  cFakeBoard board(journal);
  board.phones.store(true);
  board.lineIn.store(true);
  check_jack_state();
  EXPECT_TRUE(cPlayerEvents::getInstance().headphonesIn());
  EXPECT_TRUE(cPlayerEvents::getInstance().lineInPlugged());
  EXPECT_EQ(journal.entries(), (Says{"output 1 0", "equaliser"}));
}

TEST(OnDisconnectBtDevice, KindTwoBoardsSayItAfterTheDelayUnlessGoingToSleep)
{
  // At scale 1000 the delay before the announcement passes in a moment.
  clock_set_time_scale(1000);
  cJournal journal;
  cFakeBoard board(journal);
  cSoundHookRecorder sounds;
  board.kind.store(2);

  g_bBtDisconnectedTrigger.store(true);
  g_last_bt_device_connected.store(true);
  on_disconnect_bt_device();
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_BTDEV_DISCONNECTED"}));
  EXPECT_FALSE(g_bBtDisconnectedTrigger.load());
  EXPECT_FALSE(g_last_bt_device_connected.load());

  // Two silent runs share the check below: kind 2 while going to sleep, then kind 1 while awake.
  // The trigger must be consumed even when nothing is said.
  sounds.clear();
  g_going_sleep.store(true);
  g_bBtDisconnectedTrigger.store(true);
  on_disconnect_bt_device();
  board.kind.store(1);
  g_going_sleep.store(false);
  g_bBtDisconnectedTrigger.store(true);
  on_disconnect_bt_device();
  EXPECT_TRUE(sounds.events().empty());
  EXPECT_FALSE(g_bBtDisconnectedTrigger.load());
}

TEST(AskSystemShutdown, SwitchesOffOnlyWhenConfirmedWithoutFunctionHeld)
{
  kbd_init();
  cJournal journal;
  cFakeKeyHooks hooks(journal);
  cFakeBoard board(journal);
  cSoundHookRecorder sounds;
  cScriptedKeys keys;

  AskSystemShutdown();
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_SYSTEM_SHTDN", "say MSGID_CONFIRM_PLEASE"}));
  hooks.confirm.store(true);
  // 0x8000 is Function held down. The confirmation is already given here, so the held key alone
  // keeps the power on.
  keys.press(0x8000);
  AskSystemShutdown();
  EXPECT_TRUE(journal.entries().empty());
  keys.release();
  AskSystemShutdown();
  EXPECT_EQ(journal.entries(), (Says{"power off"}));
}

TEST(SystemSleep, SleepsWithTheLedOffAndChecksTheInternalCard)
{
  cTempDeviceRoot root;
  cJournal journal;
  cFakeKeyHooks hooks(journal);
  cFakeBoard board(journal);
  cLogCapture log;
  // The LED has to be on beforehand; otherwise there would be no "led off" before the sleep and no
  // "led on" after it.
  set_led(true);
  journal.clear();
  EXPECT_FALSE(wake_storage_renamed());
  system_sleep();
  EXPECT_EQ(journal.entries(), (Says{"led off", "sleep", "led on"}));
  EXPECT_TRUE(log.contains("system_sleep: 1"));
  EXPECT_TRUE(log.contains("\xcf\xee\xf1\xef\xe0\xeb\xe8"));

  root.makeDir("/Internal Card2");
  EXPECT_TRUE(wake_storage_renamed());
}

}  // namespace
