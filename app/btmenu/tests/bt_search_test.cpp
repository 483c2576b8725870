// The device search of the Bluetooth menu: the count it says, the device items it builds and
// announces, the time limit, cancelling, and what it says where Bluetooth cannot be used.
#include "app/btmenu/tests/bt_menu_fixture.h"
#include "app/keyboard/cPlayerEvents.h"
#include "platform/clock/clock.h"

using namespace bt_menu_test;

namespace {

// The search opened from the top of the Bluetooth list, up to the confirmation's answer.
const Ids kSearchAsked = {"BT_PARAMS", "SEEK_BT_DEVICES", "SEEK_BT_DEVICES", "WILLBE", "silence",
                          "SEEK_BT_DEVICES", "silence", "CONFIRM_PLEASE", "BEGINED"};

// Taking head by value leaves kSearchAsked unchanged and lets calls be nested.
Ids concat(Ids head, const Ids& tail)
{
  head.insert(head.end(), tail.begin(), tail.end());
  return head;
}

// The search is the first child of the Bluetooth list. Its own children are the device items of a
// finished search, so null there means none were left behind.
MenuElement* seekItem(MenuElement& params) { return params.m_children[0]; }

class cBtSearchTimeOutTest : public cBtMenuTest {
protected:
  // At scale 100 the two-minute limit passes in about 1.2 real seconds, against 6 at the fixture's
  // default of 20.
  cBtSearchTimeOutTest() : cBtMenuTest(100) {}
};

}  // namespace

// Between the ends the percentage is 2 * (dbm + 100): -99 gives 2, -70 gives 60 and -51 gives 98.
// The outermost cases, -128 and 127, are the limits of the signed byte in which a record keeps its
// signal.
TEST(BtSignalPercent, ClampsAtBothEndsAndDoublesBetween)
{
  const struct {
    int dbm;
    int percent;
  } cases[] = {{-128, 0}, {-101, 0}, {-100, 0}, {-99, 2},    {-70, 60},  {-51, 98},
               {-50, 100}, {-49, 100}, {0, 100},  {127, 100}};
  for (const auto& c : cases) EXPECT_EQ(btSignalPercent(c.dbm), c.percent) << c.dbm;
}

TEST(BtDeviceRecordFields, NameStopsAtItsTerminatorOrTheRecordEnd)
{
  // The signal is stored as one byte, 0xba for -70, so reading it back must restore the sign.
  const BtDeviceRecord record = device(7, "Наушники", -70);
  EXPECT_EQ(record.name(), "Наушники");
  EXPECT_EQ(record.signalDbm(), -70);
  EXPECT_EQ(record.addressText(), "a0:a1:a2:a3:a4:07");

  // With no zero byte from the name offset to the end, only the record size can stop name().
  BtDeviceRecord unterminated;
  std::memset(unterminated.bytes + BtDeviceRecord::kNameOffset, 'x',
              BT_DEVICE_RECORD_SIZE - BtDeviceRecord::kNameOffset);
  EXPECT_EQ(unterminated.name(), std::string(BT_DEVICE_RECORD_SIZE - BtDeviceRecord::kNameOffset, 'x'));
}

TEST_F(cBtMenuTest, NothingFoundSaysTheCountAndStaysInTheBluetoothList)
{
  // An empty delivery is still a result: the first poll returns true and the search ends at once.
  // With nothing delivered, polls return false and the search goes on waiting.
  m_bt.deliver({});
  auto result = openMenu();
  startSearch();
  ASSERT_TRUE(heard("DEVICE_3"));
  // Still in the Bluetooth list: JoystickUp moves to its next item.
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("BTDEV_WILLBE_DISCON"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(heardItems(), concat(kSearchAsked, {"FOUND_M3", "0", "DEVICE_3", "BTDEV_WILLBE_DISCON",
                                                "BT_PARAMS"}));
  EXPECT_EQ(m_bt.takeCalls(), (std::vector<std::string>{"scan 1", "scan 0"}));
  EXPECT_EQ(seekItem(m_params)->m_children, nullptr);
}

TEST_F(cBtMenuTest, DevicesAreAnnouncedWithTheirSignalLevelAndFreedOnLeaving)
{
  // -70 dBm is announced as 60 percent; -40 would come to 120 and is clamped to 100.
  m_bt.deliver({device(1, "Alpha", -70), device(2, "Beta", -40)});
  auto result = openMenu();
  startSearch();
  // PERCENT3 is the last word of a device's announcement. Waiting for it before each key lets the
  // item be spoken in full, as the exact transcript below requires.
  ASSERT_TRUE(heard("PERCENT3"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("PERCENT3"));
  key(KBD_BIT_JOYSTICK_DOWN);
  ASSERT_TRUE(heard("PERCENT3"));
  key(KBD_BIT_JOYSTICK_LEFT);
  // The first JoystickLeft only returns from the devices to the Bluetooth list, which names the
  // search item again; the second closes the menu.
  ASSERT_TRUE(heard("SEEK_BT_DEVICES"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(seekItem(m_params)->m_children, nullptr);

  const Ids alpha = {"text Alpha", "silence", "SIGNAL_LEVEL", "60", "PERCENT3"};
  const Ids beta = {"text Beta", "silence", "SIGNAL_LEVEL", "100", "PERCENT3"};
  Ids expected = concat(kSearchAsked, {"FOUND_M3", "2_1", "DEVICE_2"});
  expected = concat(concat(concat(expected, alpha), beta), alpha);
  EXPECT_EQ(heardItems(), concat(expected, {"SEEK_BT_DEVICES", "BT_PARAMS"}));
  EXPECT_EQ(m_bt.takeCalls(), (std::vector<std::string>{"scan 1", "scan 0"}));
}

TEST_F(cBtMenuTest, BusyControllerHearsTheStartTwice)
{
  // kSearchAsked already ends with one BEGINED, so the extra one expected below is the repeat for
  // the busy state.
  m_bt.setIdleState(eStBusy);
  m_bt.deliver({});
  auto result = openMenu();
  startSearch();
  ASSERT_TRUE(heard("DEVICE_3"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(heardItems(),
            concat(kSearchAsked, {"BEGINED", "FOUND_M3", "0", "DEVICE_3", "BT_PARAMS"}));
}

TEST_F(cBtMenuTest, StopCancelsTheSearchAndOtherKeysGiveTheErrorSignal)
{
  // Nothing is delivered, so the search is still polling when the keys arrive.
  auto result = openMenu();
  startSearch();
  ASSERT_TRUE(heard("BEGINED"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(m_reader.waitForLine("signal 4"));
  key(KBD_BIT_STOP);
  ASSERT_TRUE(heard("CANCELLED_1"));
  // Stop ended only the search; the Bluetooth list is still open and needs its own key to close.
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(heardItems(), concat(kSearchAsked, {"signal 4", "CANCELLED_1", "BT_PARAMS"}));
  EXPECT_EQ(m_bt.takeCalls(), (std::vector<std::string>{"scan 1", "scan 0"}));
  EXPECT_EQ(seekItem(m_params)->m_children, nullptr);
}

TEST_F(cBtMenuTest, PlayerEventBreaksTheSearchOffWithoutAWord)
{
  auto result = openMenu();
  startSearch();
  ASSERT_TRUE(heard("BEGINED"));
  // A pending alarm breaks every key wait until the main cycle reports it: the search ends
  // at once instead of beeping at it until the time limit, and the menu closes.
  cPlayerEvents::getInstance().triggerAlarm();
  // The result is 0 here, where leaving with JoystickLeft gives 1.
  EXPECT_EQ(finished(result), 0);
  // The event object is shared by the whole test program; an alarm left pending would break the
  // key waits of later tests.
  cPlayerEvents::getInstance().kbdHook(0, false);
  EXPECT_EQ(heardItems(), kSearchAsked);
  // The scan is switched off on this way out too.
  EXPECT_EQ(m_bt.takeCalls(), (std::vector<std::string>{"scan 1", "scan 0"}));
  EXPECT_EQ(seekItem(m_params)->m_children, nullptr);
}

TEST_F(cBtSearchTimeOutTest, NoResultWithinTwoMinutesEndsTheScanAsNothingFound)
{
  // Ticks are in milliseconds of the scaled clock, so the limit reads as 120000 whatever the
  // scale. The unsigned difference stays right if the counter wraps.
  const uint32_t before = GetTickCount();
  auto result = openMenu();
  startSearch();
  ASSERT_TRUE(heard("DEVICE_3"));
  EXPECT_GE(GetTickCount() - before, 120000u);
  EXPECT_GT(m_bt.polls(), 1);
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(heardItems(), concat(kSearchAsked, {"FOUND_M3", "0", "DEVICE_3", "BT_PARAMS"}));
  EXPECT_EQ(m_bt.takeCalls(), (std::vector<std::string>{"scan 1", "scan 0"}));
}

TEST_F(cBtMenuTest, WithoutBluetoothTheSearchSaysSoAndAsksNothing)
{
  // The first two cases make Bluetooth unavailable altogether. In the third it is available but
  // disabled by the setting, and the refusal adds CANCELLED_1.
  const struct {
    const char* name;
    int boardKind;
    bool controller;
    int enableBt;
    bool available;
    Ids heard;
  } cases[] = {
      {"board without Bluetooth", 1, true, 1, false, {"BT_IS_OFF_BY_SETTINGS"}},
      {"no controller installed", 2, false, 1, false, {"BT_IS_OFF_BY_SETTINGS"}},
      {"switched off", 2, true, 0, true, {"BT_IS_OFF_BY_SETTINGS", "CANCELLED_1"}},
  };
  for (const auto& c : cases) {
    // The hooks returned here can be dropped, because the fixture saved the earlier ones in its
    // constructor and restores those.
    settings_hooks_install(boardHooks(c.boardKind));
    bt_controller_hooks().install(c.controller ? m_bt.hooks() : BtControllerHooks{});
    settings().setInt("enable_bt", c.enableBt, true);
    // Drops what was heard before, so each case compares only its own messages.
    heardItems();
    MenuElement list;
    EXPECT_FALSE(btMenuSeekDevices(0, nullptr, &list)) << c.name;
    EXPECT_EQ(heardItems(), c.heard) << c.name;
    EXPECT_EQ(list.m_children, nullptr) << c.name;
    EXPECT_EQ(btMenuAvailable(false), c.available) << c.name;
    EXPECT_TRUE(heardItems().empty()) << c.name;
  }
  EXPECT_TRUE(m_bt.takeCalls().empty());
}
