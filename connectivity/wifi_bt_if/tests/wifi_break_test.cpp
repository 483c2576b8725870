// The user's breaks of a Wi-Fi wait: every key against every allowed set, the latches that
// keep later waits broken, and which queued keys a latched break throws away.
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"

namespace wifi_test {
namespace {

class WifiBreak : public cWifiTest {};

TEST_F(WifiBreak, EachKeyBreaksOnlyTheSetsThatAllowIt)
{
  struct Row {
    const char* name;
    uint16_t word;
    int expected[4];  // by eAllowedBreaks 0..3
  };
  const Row rows[] = {
      {"Stop", KBD_BIT_STOP, {0, 3, 3, 3}},
      {"JoystickUp", KBD_BIT_JOYSTICK_UP, {0, 0, 4, 4}},
      {"JoystickDown", KBD_BIT_JOYSTICK_DOWN, {0, 0, 4, 4}},
      {"JumpCancel", KBD_BIT_JUMP_CANCEL, {0, 0, 0, 4}},
      {"JumpRepeat", KBD_BIT_JUMP_REPEAT, {0, 0, 0, 4}},
      {"JoystickLeft", KBD_BIT_JOYSTICK_LEFT, {0, 0, 0, 4}},
      {"JoystickRight", KBD_BIT_JOYSTICK_RIGHT, {0, 0, 0, 4}},
      {"Forward", KBD_BIT_FORWARD, {0, 0, 0, 4}},
      {"Backward", KBD_BIT_BACKWARD, {0, 0, 0, 4}},
      {"FuncJoystickLeft", KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_LEFT, {0, 0, 0, 4}},
      {"Play", KBD_BIT_PLAY, {0, 0, 0, 0}},
      {"Sleep", KBD_BIT_SLEEP, {0, 0, 0, 0}},
  };
  for (const Row& row : rows) {
    for (int breaks = 0; breaks <= 3; ++breaks) {
      SCOPED_TRACE(std::string(row.name) + " with breaks " + std::to_string(breaks));
      key(row.word);
      const int pending = kbd_pending_key();
      ASSERT_NE(pending, 0);
      const int result = _user_break(eAllowedBreaks(breaks), false, false);
      EXPECT_EQ(result, row.expected[breaks]);
      // Stop is taken by its break; every other key stays for the caller.
      EXPECT_EQ(kbd_pending_key(), result == 3 ? 0 : pending);
      // A break latches: the next wait is broken the same way without any key.
      kbd_take_pending_key();
      EXPECT_EQ(_user_break(eBreakNone, false, false), result);
      wifiResetCancelling();
      EXPECT_EQ(_user_break(eBreakNavigation, false, false), 0);
    }
  }
}

TEST_F(WifiBreak, AStopLatchDiscardsAQueuedPlayOrStopAndKeepsOtherKeys)
{
  const struct {
    const char* name;
    uint16_t word;
    bool kept;
  } rows[] = {{"Play", KBD_BIT_PLAY, false},
              {"Stop", KBD_BIT_STOP, false},
              {"JoystickUp", KBD_BIT_JOYSTICK_UP, true},
              {"Sleep", KBD_BIT_SLEEP, true}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    wifiSetAbortByStop();
    key(row.word);
    const int pending = kbd_pending_key();
    EXPECT_EQ(_user_break(eBreakNavigation, false, false), 3);
    EXPECT_EQ(kbd_pending_key(), row.kept ? pending : 0);
    EXPECT_EQ(m_log.contains("discard queued key"), !row.kept);
    // Until the latch is cleared every wait is broken, whatever it allows.
    EXPECT_EQ(_user_break(eBreakNone, false, false), 3);
    wifiResetCancelling();
    EXPECT_TRUE(m_log.contains("wifiResetCancelling: g_bAbortByStop"));
    kbd_take_pending_key();
    m_log.clear();
  }
}

TEST_F(WifiBreak, StopSaysCancelledOnlyWhenVerboseAndAnnounced)
{
  const struct {
    bool verbose;
    bool announce;
    bool said;
  } rows[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.verbose) + "/" + std::to_string(row.announce));
    key(KBD_BIT_STOP);
    EXPECT_EQ(_user_break(eBreakStop, row.verbose, row.announce), 3);
    EXPECT_EQ(spoken(), row.said ? Ids{"CANCELLED_1"} : Ids{});
    wifiResetCancelling();
  }
}

}  // namespace
}  // namespace wifi_test
