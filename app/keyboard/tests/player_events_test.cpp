/*
 * Drives notifications through user_clb_handler into the single cPlayerEvents object and checks
 * what comes out: spoken messages, journalled hook calls, and the results that tell a waiting
 * caller to break off. A notification changes stored state and sets triggers; kbdHook or
 * processEvents later turns the triggers into speech. Most expectations therefore depend on the
 * notifications sent before them, and steps cannot be reordered freely. The battery tests feed
 * status words or gauge readings through the fakes and check the level, the warnings and the
 * phrase built from them.
 */
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "platform/clock/clock.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cSoundHookRecorder.h"

#include <gtest/gtest.h>

namespace {

// Member order matters: hooks and board are constructed with the journal, so it has to be declared
// before them. events refers to the process-wide instance, not to a fresh object per test.
class PlayerEvents : public ::testing::Test {
protected:
  void SetUp() override { kbd_init(); }

  // What one report of the pending events says, with no stream and not only breaking.
  std::vector<std::string> report()
  {
    // Clearing first limits the returned list to this one report. The hook must return false, as
    // an ordinary report does not break the caller's wait.
    sounds.clear();
    EXPECT_FALSE(events.kbdHook(0, false));
    return sounds.events();
  }

  struct sStep {
    unsigned data;
    std::vector<std::string> said;
  };

  // Sends each step's notification and checks what the next report says.
  void checkSteps(int operation, const std::vector<sStep>& steps)
  {
    // The steps run against the same accumulated state, so what a step says depends on the change
    // from the previous one and not on its code alone.
    for (const auto& step : steps) {
      user_clb_handler(operation, static_cast<int>(step.data));
      EXPECT_EQ(report(), step.said) << std::hex << step.data;
    }
  }

  cJournal journal;
  cFakeKeyHooks hooks{journal};
  cFakeBoard board{journal};
  cSoundHookRecorder sounds;
  cPlayerEvents& events = cPlayerEvents::getInstance();
};

using Says = std::vector<std::string>;

TEST_F(PlayerEvents, PowerBitsSetTheirTriggers)
{
  // What is heard follows from the bits that differ from the previous word. From 0x04 to 0x14 bit
  // 0x10 is new, so charging is announced; back to 0x04 it goes while 0x04 stays, which means
  // charged. A repeated 0x02 is silent because nothing changed, and so is its disappearance. In
  // 0x09 bit 0x08 accompanies the critical bit 0x01 and counts as external power, so power-on is
  // said instead of a battery warning.
  checkSteps(_OPERATION_PWR, {
      {0x04, {"say MSGID_DKON"}},
      {0x14, {"say MSGID_CHGON"}},
      // Charging ends with external power still there: charged.
      {0x04, {"say MSGID_BAT_CHARGED"}},
      {0x14, {"say MSGID_CHGON"}},
      // Power and charging end together: power removed, charging stopped.
      {0x00, {"say MSGID_DKOFF", "say MSGID_CHGOFF"}},
      {0x02, {"say MSGID_LOW_BAT"}},
      {0x02, {}},
      {0x00, {}},
      // Critical while on external power is no critical state.
      {0x09, {"say MSGID_DKON"}},
  });
}

TEST_F(PlayerEvents, CriticalBatteryBreaksEveryWaitAndStaysSet)
{
  // Bit 0x01 without external power. Both modes of kbdHook keep returning true and the key wait
  // yields eScanForceStop, so the state is not used up by being seen, while the whole sequence
  // speaks the warning a single time.
  user_clb_handler(_OPERATION_PWR, 0x01);
  EXPECT_TRUE(events.kbdHook(0, false));
  EXPECT_TRUE(events.kbdHook(0, true));
  EXPECT_EQ(kbd_get_key(0, false), eScanForceStop);
  EXPECT_FALSE(events.processEvents());
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_LOW_BAT"}));
}

TEST_F(PlayerEvents, StorageCodesSetTheirTriggers)
{
  cLogCapture log;
  // The low digit selects the device (2 card, 3 USB disk, 4 optical drive), the top bit means
  // present, and 0x40000000 makes the report silent. For the card, 0x40000002 removes it quietly,
  // so the following 0x00000002 is no change and says nothing. 0xC0000002 puts it back quietly,
  // and then 0x00000002 is a real removal and is announced.
  checkSteps(_OPERATION_DEVICE, {
      {0x80000002, {"say MSGID_SD_INSERTED"}},
      {0x80000002, {}},
      // A silent report changes the state; the next real removal is still announced.
      {0x40000002, {}},
      {0x00000002, {}},
      {0xC0000002, {}},
      {0x00000002, {"say MSGID_SD_REMOVED"}},
      // The first USB report is always announced.
      {0x00000003, {"say MSGID_USB_MEDIA_OFF"}},
      {0x00000003, {}},
      {0x80000003, {"say MSGID_USB_MEDIA_ON"}},
      // The optical drive keeps its own state: a CD is heard while the USB disk stays in, and
      // the disk is not said to be gone when the CD goes.
      {0x80000004, {"say MSGID_CD_INSERTED"}},
      {0x80000004, {}},
      {0x00000004, {"say MSGID_CD_REMOVED"}},
      {0x80000003, {}},
      {0x00000004, {}},
      {0x80000001, {}},
      {0x80000007, {}},
  });
  // Code 7 is logged as unknown, whereas code 1 is recognised and passes without speech or
  // complaint.
  EXPECT_TRUE(log.contains("unknown code 0x80000007"));
  EXPECT_FALSE(log.contains("unknown code 0x80000001"));
}

TEST_F(PlayerEvents, BreakOnlyKeepsTheCardInsertionPendingUntilAReportAnnouncesItOnce)
{
  user_clb_handler(_OPERATION_DEVICE, static_cast<int>(0x80000002u));
  // With the second argument true the hook reports that something is pending but neither speaks
  // nor consumes it, so asking twice gives the same answer. A normal report then announces the
  // insertion and clears it, after which the break-only call returns false.
  EXPECT_TRUE(events.kbdHook(0, true));
  EXPECT_TRUE(events.kbdHook(0, true));
  EXPECT_EQ(kbd_peek_key(0, true), eScanForceStop);
  EXPECT_TRUE(sounds.events().empty());
  EXPECT_EQ(report(), (Says{"say MSGID_SD_INSERTED"}));
  EXPECT_EQ(report(), Says{});
  EXPECT_FALSE(events.kbdHook(0, true));
}

TEST_F(PlayerEvents, AReportPausesTheStreamAndLetsSpeechHandleTheSpeedKeys)
{
  user_clb_handler(_OPERATION_ALARM, 0);
  user_clb_handler(_OPERATION_PWR, 0x04);
  EXPECT_FALSE(events.kbdHook(0x1234, false));
  // The stream handle 0x1234 appears as decimal 4660. Both pending events are handled inside one
  // pause and resume, and the key context is pushed before the first sound and popped before the
  // stream resumes.
  EXPECT_EQ(journal.entries(), (Says{"pause 4660", "push context", "alarm 1", "volume registers", "pop context",
                                     "resume 4660"}));
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_DKON"}));

  // Nothing pending: the stream plays on.
  journal.clear();
  EXPECT_FALSE(events.kbdHook(0x1234, false));
  EXPECT_TRUE(journal.entries().empty());
}

TEST_F(PlayerEvents, JackCodesSetStatesAndTheHeadphoneTriggers)
{
  // Codes 1 and 2 are headphones in and out, 3 and 4 line-in plugged and unplugged. Taking a
  // trigger clears it, and repeating code 1 sets none because the state did not change.
  user_clb_handler(_OPERATION_JACK, 1);
  EXPECT_TRUE(events.headphonesIn());
  EXPECT_TRUE(events.takeHeadphonesInserted());
  EXPECT_FALSE(events.takeHeadphonesInserted());
  user_clb_handler(_OPERATION_JACK, 1);
  EXPECT_FALSE(events.takeHeadphonesInserted());
  user_clb_handler(_OPERATION_JACK, 3);
  EXPECT_TRUE(events.lineInPlugged());
  user_clb_handler(_OPERATION_JACK, 4);
  EXPECT_FALSE(events.lineInPlugged());
  // Code 9 fails the range check in user_clb_handler. The removal that follows must still find the
  // headphones in, or it would set no trigger.
  user_clb_handler(_OPERATION_JACK, 9);
  user_clb_handler(_OPERATION_JACK, 2);
  EXPECT_FALSE(events.headphonesIn());
  EXPECT_TRUE(events.takeHeadphonesRemoved());
  EXPECT_FALSE(events.takeHeadphonesInserted());
}

TEST_F(PlayerEvents, KeysAndWifiGoToTheirLayers)
{
  // The handler keeps the low 16 bits, so 0x70001 arrives as 0x0001, the play key.
  user_clb_handler(_OPERATION_KBD, 0x70001);
  EXPECT_EQ(kbd_pending_key(), eScanPlay);
  EXPECT_EQ(kbd_last_raw_word(), 0x0001);
  user_clb_handler(_OPERATION_WIFI, 12);
  // An operation without a case falls through to the default and leaves no journal entry.
  user_clb_handler(99, 1);
  EXPECT_EQ(journal.entries(), (Says{"wifi 12"}));
}

TEST_F(PlayerEvents, ProcessEventsReportsInItsOwnOrder)
{
  // Power comes and goes before anything is reported. Triggers are flags and not a queue, so both
  // messages are spoken in the fixed order of processEvents: off before on, although on happened
  // first.
  user_clb_handler(_OPERATION_ALARM, 0);
  user_clb_handler(_OPERATION_PWR, 0x04);
  user_clb_handler(_OPERATION_PWR, 0x00);
  user_clb_handler(_OPERATION_DEVICE, static_cast<int>(0x80000003u));
  EXPECT_TRUE(events.processEvents());
  EXPECT_EQ(journal.entries(), (Says{"alarm 1"}));
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_DKOFF", "say MSGID_DKON", "say MSGID_USB_MEDIA_ON"}));

  // The low-battery state forces a switch-off once.
  sounds.clear();
  user_clb_handler(_OPERATION_PWR, 0x02);
  // A single notification makes the first call return false and the next one true, with the
  // warning spoken twice over the two calls.
  EXPECT_FALSE(events.processEvents());
  EXPECT_TRUE(events.processEvents());
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_LOW_BAT", "say MSGID_LOW_BAT"}));
}

TEST_F(PlayerEvents, BatteryLevelFromThePowerStatusWord)
{
  struct sCase {
    DWORD status;
    bool wifi;
    bool valid;
    int level;
    bool charging;
  };
  // The upper 16 bits hold millivolts, 0x100 marks the word as valid and 0x10 means charging.
  // Without 0x100 the reading is refused, even with 3700 mV present. Charging shifts the scale:
  // 4199 mV reads as 90 while charging, but 4123 mV already reads as 100 on battery. 3608 mV still
  // belongs to the lowest step, 10.
  const sCase cases[] = {
      {0, false, false, 0, false},
      {(3700u << 16) | 0x001, false, false, 0, false},
      {(3500u << 16) | 0x100, false, true, 10, false},
      {(3608u << 16) | 0x100, false, true, 10, false},
      {(3700u << 16) | 0x100, false, true, 20, false},
      {(4123u << 16) | 0x100, false, true, 100, false},
      {(4100u << 16) | 0x100, false, true, 90, false},
      {(3710u << 16) | 0x100, true, true, 30, false},
      {(3910u << 16) | 0x110, false, true, 40, true},
      {(4199u << 16) | 0x110, false, true, 90, true},
  };
  for (const auto& c : cases) {
    board.status.store(c.status);
    hooks.wifiPowered.store(c.wifi);
    BatteryReading reading;
    ASSERT_EQ(events.readBattery(reading), c.valid) << std::hex << c.status;
    // Nothing is promised about the fields after a refused reading, so they are not compared.
    if (!c.valid) continue;
    EXPECT_EQ(reading.level, c.level) << std::hex << c.status;
    EXPECT_EQ(reading.charging, c.charging);
    EXPECT_EQ(reading.voltageMv, static_cast<int>(c.status >> 16));
  }
}

TEST_F(PlayerEvents, BatteryLevelFromTheGaugeOfKindTwoBoards)
{
  board.kind.store(2);
  std::optional<GaugeReading> gauge;
  // Starting from a copy of the installed hooks keeps the other fakes working; only the gauge is
  // replaced. The lambda refers to the local variable, so an assignment below changes what the
  // next reading returns.
  KeyboardHooks withGauge = keyboard_hooks();
  withGauge.readGauge = [&gauge] { return gauge; };
  keyboard_hooks_install(withGauge);

  BatteryReading reading;
  // An empty gauge result gives no reading at all.
  EXPECT_FALSE(events.readBattery(reading));
  gauge = GaugeReading{98, 4100, 20, 0};
  ASSERT_TRUE(events.readBattery(reading));
  EXPECT_EQ(reading.level, 100);
  EXPECT_FALSE(reading.charging);
  // Only the last two figures differ from the reading above: 20 and 0 become 150 and 0x100. The
  // level then changes from 100 to the gauge's own 98, and charging and critical are both set.
  gauge = GaugeReading{98, 4100, 150, 0x100};
  ASSERT_TRUE(events.readBattery(reading));
  EXPECT_EQ(reading.level, 98);
  EXPECT_TRUE(reading.charging);
  EXPECT_TRUE(reading.critical);
}

TEST_F(PlayerEvents, BatteryWarningsAtTwentyAndTenPercentOncePerDischarge)
{
  clock_set_time_scale(1000);  // a battery poll every 10 ms
  const auto pollWith = [&](unsigned voltage) {
    board.status.store((voltage << 16) | 0x100);
    // Remembering the read count lets the loop go on until the board has been polled again, so the
    // new voltage has been seen before the next step changes it.
    const int reads = board.statusReads.load();
    return scripted_wait_until([&] {
      events.kbdHook(0, false);
      return board.statusReads.load() > reads;
    });
  };
  // 3700 mV reads as 20 %, 4100 as 90 %, 3650 as 10 %.
  ASSERT_TRUE(pollWith(3700));
  // The repeated 3700 adds no warning. 4100 re-arms it, so the next 3700 warns at twenty again,
  // and 3650 gives the separate warning at ten, which its repeat does not.
  ASSERT_TRUE(pollWith(3700));
  ASSERT_TRUE(pollWith(4100));
  ASSERT_TRUE(pollWith(3700));
  ASSERT_TRUE(pollWith(3650));
  ASSERT_TRUE(pollWith(3650));
  EXPECT_EQ(sounds.events(), (Says{"say MSGID_BAT_LEVEL", "say MSGID_BAT_LEVEL", "say MSGID_BAT_LEVEL"}));
  EXPECT_EQ(journal.entries(), (Says{"percent 20", "percent 20", "percent 10"}));
}

TEST_F(PlayerEvents, BatteryPhraseWithTheFactoryTestFigures)
{
  EXPECT_TRUE(events.batteryPhrase().empty());
  // Bit 0x10 is set, so 3702 mV is judged on the charging scale and gives 10 %, although 3700 mV
  // on battery gives 20 %.
  board.status.store((3702u << 16) | 0x110);
  hooks.otkMode.store(1);
  std::vector<std::string> spoken;
  for (const SpokenItem& item : events.batteryPhrase()) {
    switch (item.kind) {
      case SpokenItem::eItemMessage: spoken.push_back(item.msgid); break;
      case SpokenItem::eItemPercent: spoken.push_back(std::to_string(item.value) + "%"); break;
      case SpokenItem::eItemNumber: spoken.push_back(std::to_string(item.value)); break;
      case SpokenItem::eItemPause: spoken.push_back("|"); break;
    }
  }
  EXPECT_EQ(spoken, (Says{"MSGID_BAT_LEVEL", "10%", "|", "MSGID_BAT_CHARGING", "|", "MSGID_BAL_VOLTAGE", "3702",
                          "MSGID_MV1", "|", "MSGID_ECURRENT", "0", "MSGID_MA1", "|"}));
}

}  // namespace
