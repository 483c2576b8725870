// Connecting a found device, the disconnect action and the Bluetooth switch: what is asked,
// what the controller is told and in which order, and what is stored.
#include "app/btmenu/tests/bt_menu_fixture.h"

using namespace bt_menu_test;

namespace {

using Calls = std::vector<std::string>;

// Beta lies above the -50 dBm limit, so it is announced with 100 per cent, while Alpha gives 2 *
// 30 = 60.
const BtDeviceRecord kAlpha = device(1, "Alpha", -70);
const BtDeviceRecord kBeta = device(2, "Beta", -40);

class cBtConnectTest : public cBtMenuTest {
protected:
  // Opens the Bluetooth list, searches (finding Alpha and Beta) and waits until the search has
  // said all it says; leaves the scan's calls taken.
  std::future<int> searchFindingBoth()
  {
    m_bt.deliver({kAlpha, kBeta});
    auto result = openMenu();
    startSearch();
    // The last words of a search depend on the connection: the connected device's name, or else
    // the per cent word of the first device's announcement.
    EXPECT_TRUE(m_bt.connected() ? heard("ALREADY_CONN") && heardText("Alpha") : heard("PERCENT3"));
    // One request and one end, in this order. Taking them here leaves only later calls for the
    // tests to compare.
    EXPECT_EQ(m_bt.takeCalls(), (Calls{"scan 1", "scan 0"}));
    heardItems();
    return result;
  }
};

}  // namespace

TEST_F(cBtConnectTest, ChoosingTheConnectedDeviceSaysAlreadyConnectedWithoutAsking)
{
  m_bt.connectTo(kAlpha);
  auto result = searchFindingBoth();
  key(KBD_BIT_PLAY);
  ASSERT_TRUE(heard("ALREADY_CONNECTED"));
  // Right reaches btMenuConnectDevice() through btMenuEnterDevice(), Play calls it directly; both
  // must give the same answer.
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("ALREADY_CONNECTED"));
  key(KBD_BIT_JOYSTICK_LEFT);
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("SEEK_BT_DEVICES"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  // The list holds no CONFIRM_PLEASE, which shows that no question was asked.
  EXPECT_EQ(heardItems(), (Ids{"ALREADY_CONNECTED", "ALREADY_CONNECTED", "SEEK_BT_DEVICES", "BT_PARAMS"}));
  EXPECT_TRUE(m_bt.takeCalls().empty());
  EXPECT_FALSE(g_last_bt_device_connected.load());
}

TEST_F(cBtConnectTest, ConnectingAnotherDeviceAsksAndDisconnectsTheFirstBeforehand)
{
  // Each row breaks the sequence at another point: nowhere, at the connect, at the disconnect, or
  // at the question. The calls column shows how far the controller was driven.
  const struct {
    const char* name;
    uint16_t answer;
    bool disconnectSucceeds;
    bool connectSucceeds;
    Calls calls;
    int result;  // of the whole menu, -2 while it stays open
    Ids after;   // heard after the question
  } cases[] = {
      {"connected", KBD_BIT_PLAY, true, true, {"disconnect 0 enable_bt=1", "connect Beta 1200"}, -2,
       {"BTDEV_CONNECTED"}},
      {"connect failed", KBD_BIT_PLAY, true, false, {"disconnect 0 enable_bt=1", "connect Beta 1200"},
       -2, {}},
      {"disconnect failed", KBD_BIT_PLAY, false, true, {"disconnect 0 enable_bt=1"}, 0, {}},
      {"declined", KBD_BIT_STOP, true, true, {}, -2, {"CANCELLED_1"}},
  };
  for (const auto& c : cases) {
    m_bt.setAnswers(c.connectSucceeds, c.disconnectSucceeds);
    m_bt.connectTo(kAlpha);
    // Reset for each row, because the first one leaves it true.
    g_last_bt_device_connected = false;
    auto result = searchFindingBoth();
    // Alpha is the first of two items, so Up wraps round to Beta.
    key(KBD_BIT_JOYSTICK_UP);
    ASSERT_TRUE(heard("PERCENT3")) << c.name;
    key(KBD_BIT_PLAY);
    ASSERT_TRUE(heard("CONFIRM_PLEASE")) << c.name;
    key(c.answer);
    // The failed disconnect makes the Play callback return false, and the menu ends with 0 by
    // itself; no Left keys are needed.
    if (c.result == 0) {
      EXPECT_EQ(finished(result), 0) << c.name;
    } else {
      // A failed connect adds no message of the menu's own, so there is nothing to wait for.
      if (!c.after.empty()) {
        ASSERT_TRUE(heard(c.after.back())) << c.name;
      }
      key(KBD_BIT_JOYSTICK_LEFT);
      ASSERT_TRUE(heard("SEEK_BT_DEVICES")) << c.name;
      key(KBD_BIT_JOYSTICK_LEFT);
      EXPECT_EQ(finished(result), 1) << c.name;
    }
    Ids heardNow = heardItems();
    const Ids asked = {"text Beta", "silence", "SIGNAL_LEVEL", "100", "PERCENT3",
                       "WILLBE",    "silence", "BT_PAIRING",   "text Beta", "CONFIRM_PLEASE"};
    // Guards the iterator arithmetic below, which would run past the end of a shorter list.
    ASSERT_GE(heardNow.size(), asked.size()) << c.name;
    EXPECT_EQ(Ids(heardNow.begin(), heardNow.begin() + long(asked.size())), asked) << c.name;
    // What remains after the question, without the two titles heard on the way out:
    // SEEK_BT_DEVICES and BT_PARAMS. The row that ends with 0 has no such titles.
    const Ids after(heardNow.begin() + long(asked.size()),
                    heardNow.end() - (c.result == 0 ? 0 : 2));
    EXPECT_EQ(after, c.after) << c.name;
    EXPECT_EQ(m_bt.takeCalls(), c.calls) << c.name;
    // True only for the first row; a refusal or a failed disconnect never reaches the assignment,
    // and a failed connect assigns false.
    EXPECT_EQ(g_last_bt_device_connected.load(), c.answer == KBD_BIT_PLAY && c.disconnectSucceeds &&
                                                     c.connectSucceeds)
        << c.name;
  }
}

TEST_F(cBtConnectTest, DisconnectActionDisconnectsOnlyAConnectedDevice)
{
  // Index 1 is the disconnect action, between the search and the switch.
  MenuElement* action = m_params.m_children[1];
  EXPECT_FALSE(action->m_onEnter(0, nullptr, action));
  EXPECT_EQ(heardItems(), (Ids{"BT_DEV_NOT_CONN"}));
  // Play returns true where Enter returned false, though both say the same message.
  EXPECT_TRUE(action->m_onPressPlayButton(0, nullptr));
  EXPECT_EQ(heardItems(), (Ids{"BT_DEV_NOT_CONN"}));
  EXPECT_TRUE(m_bt.takeCalls().empty());

  m_bt.connectTo(kAlpha);
  EXPECT_TRUE(action->m_onEnter(0, nullptr, action));
  // The 1 is the speak flag: this disconnect is announced, unlike the silent one before a new
  // connection.
  EXPECT_EQ(m_bt.takeCalls(), (Calls{"disconnect 1 enable_bt=1"}));
  EXPECT_FALSE(m_bt.connected());
  m_bt.connectTo(kAlpha);
  EXPECT_TRUE(action->m_onPressPlayButton(0, nullptr));
  EXPECT_EQ(m_bt.takeCalls(), (Calls{"disconnect 1 enable_bt=1"}));
}

TEST_F(cBtConnectTest, SwitchingOffDisconnectsBeforeStoringAndStopChangesNothing)
{
  // Both Left rows store 0, but only the connected one needs a disconnect. Stop must keep the
  // setting at 1 and the headset connected, although the choice had already been stepped to off.
  const struct {
    const char* name;
    bool connected;
    uint16_t leaveWith;
    Calls calls;
    int stored;
    int result;
  } cases[] = {
      {"off with JoystickLeft", true, KBD_BIT_JOYSTICK_LEFT, {"disconnect 1 enable_bt=1"}, 0, 1},
      {"off, nothing connected", false, KBD_BIT_JOYSTICK_LEFT, {}, 0, 1},
      {"off and Stop", true, KBD_BIT_STOP, {}, 1, 0},
  };
  for (const auto& c : cases) {
    // The row before may have stored 0, and each row must begin with BT_IS_ON.
    settings().setInt("enable_bt", 1, true);
    if (c.connected) m_bt.connectTo(kAlpha);
    heardItems();
    auto result = openMenu();
    ASSERT_TRUE(heard("SEEK_BT_DEVICES")) << c.name;
    key(KBD_BIT_JOYSTICK_DOWN);
    ASSERT_TRUE(heard("BT_CONTROL")) << c.name;
    key(KBD_BIT_JOYSTICK_RIGHT);
    ASSERT_TRUE(heard("BT_IS_ON")) << c.name;
    key(KBD_BIT_JOYSTICK_DOWN);
    ASSERT_TRUE(heard("BT_IS_OFF")) << c.name;
    key(c.leaveWith);
    if (c.result == 1) {
      ASSERT_TRUE(heard("DONE")) << c.name;
      key(KBD_BIT_JOYSTICK_LEFT);
    }
    EXPECT_EQ(finished(result), c.result) << c.name;
    // The recorded enable_bt=1 proves the order: the setting had not yet been changed when the
    // disconnect was called.
    EXPECT_EQ(m_bt.takeCalls(), c.calls) << c.name;
    EXPECT_EQ(settings().getInt("enable_bt", -1), c.stored) << c.name;
    // Still connected only in the Stop row, which had a device and made no call.
    EXPECT_EQ(m_bt.connected(), c.connected && c.calls.empty()) << c.name;
    Ids expected = {"BT_PARAMS", "SEEK_BT_DEVICES", "BT_CONTROL", "PARAM_CHANGE", "BT_IS_ON", "BT_IS_OFF"};
    if (c.result == 1) expected.insert(expected.end(), {"DONE", "BT_PARAMS"});
    EXPECT_EQ(heardItems(), expected) << c.name;
  }
}

TEST_F(cBtConnectTest, SwitchingOnStoresWithoutTouchingTheController)
{
  settings().setInt("enable_bt", 0, true);
  auto result = openMenu();
  ASSERT_TRUE(heard("SEEK_BT_DEVICES"));
  key(KBD_BIT_JOYSTICK_DOWN);
  ASSERT_TRUE(heard("BT_CONTROL"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("BT_IS_OFF"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("BT_IS_ON"));
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("DONE"));
  key(KBD_BIT_JOYSTICK_LEFT);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(settings().getInt("enable_bt", -1), 1);
  // With the choice at 1 the first condition in btMenuStoreControl() fails, so no disconnect can
  // follow.
  EXPECT_TRUE(m_bt.takeCalls().empty());
}
