// The spoken confirmations: which keys answer yes or no, what is said on the way, the
// time-out and a player event that answer no silently, and the number picker's wrap-round.
#include "app/menus/confirm.h"
#include "app/menus/menu_timer.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/keyboard/cPlayerEvents.h"

using namespace menu_test;

namespace {

class cConfirmTest : public cMenuTest {
protected:
  cConfirmTest()
  {
    // Message ids without their MSGID_ prefix. "900", "90" and "9" are the parts of 999, which the
    // number picker speaks after 1000.
    known({"CONFIRM_PLEASE", "CANCELLED_1", "WILLBE", "SAVE_ALL_SETTINGS", "1_1", "1_2", "2_1",
           "1000_1", "900", "90", "9"});
  }

  // Lets the menu time run out until the dialog has answered; the answer.
  int runOutOfTime(std::future<int>& result)
  {
    // Each round sends a full time-out of ticks, so a batch that comes before the dialog has
    // started its timer does no harm. The result -1 stands apart from both answers.
    const bool ended = scripted_wait_until([this, &result] {
      m_keys.ticks(STD_NAVIGATION_TIMEOUT);
      return result.wait_for(std::chrono::milliseconds(10)) == std::future_status::ready;
    });
    return ended ? result.get() : -1;
  }
};

TEST_F(cConfirmTest, WaitConfirmAnswersByKey)
{
  // A yes is silent, while Stop and any unrelated key are a spoken no.
  const struct {
    const char* name;
    uint16_t word;
    int answer;
    Ids spoken;
  } cases[] = {
      {"Play", KBD_BIT_PLAY, 1, {}},
      {"FuncPlay", KBD_BIT_FUNCTION | KBD_BIT_PLAY, 1, {}},
      {"Stop", KBD_BIT_STOP, 0, {"CANCELLED_1"}},
      {"another key", KBD_BIT_JOYSTICK_UP, 0, {"CANCELLED_1"}},
  };
  for (const auto& c : cases) {
    auto result = run([] { return WaitConfirm(); });
    key(c.word);
    EXPECT_EQ(finished(result), c.answer) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

// The first dialog is given time to ask before its time runs out; the second is ended by the event
// with no key pressed.
TEST_F(cConfirmTest, TimeOutAndLowBatteryAnswerNoWithoutAWord)
{
  auto timedOut = run([] { return AskConfirm(); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  EXPECT_EQ(runOutOfTime(timedOut), 0);

  auto lowBattery = run([] { return WaitConfirm(); });
  cPlayerEvents::getInstance().irq_OnOperationPwr(0x02);
  EXPECT_EQ(finished(lowBattery), 0);
  for (const std::string& id : spoken()) EXPECT_NE(id, "CANCELLED_1");
}

TEST_F(cConfirmTest, AskConfirmWillBeAsksAgainOnOtherKeys)
{
  auto result = run([] { return AskConfirmWillBe("MSGID_SAVE_ALL_SETTINGS"); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_JOYSTICK_UP);
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  // Unlike in WaitConfirm, Up is no answer here. Only the question is repeated, not the phrase
  // before it.
  EXPECT_EQ(spoken(), (Ids{"WILLBE", "silence", "SAVE_ALL_SETTINGS", "silence", "CONFIRM_PLEASE",
                           "CONFIRM_PLEASE", "CANCELLED_1"}));

  auto yes = run([] { return AskConfirmWillBe("MSGID_SAVE_ALL_SETTINGS"); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_FUNCTION | KBD_BIT_PLAY);
  EXPECT_EQ(finished(yes), 1);
}

TEST_F(cConfirmTest, AskConfirmNumberWrapsBetweenOneAndAThousand)
{
  int value = 0;
  auto down = run([&value] { return AskConfirmNumber(1, &value); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("1000_1"));
  key(KBD_BIT_JOYSTICK_LEFT);
  // 1000 less one is 999, whose last spoken part is "9".
  ASSERT_TRUE(heard("9"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(down), 1);
  EXPECT_EQ(value, 999);

  auto up = run([&value] { return AskConfirmNumber(1000, &value); });
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("1_1"));
  key(KBD_BIT_JOYSTICK_RIGHT);
  ASSERT_TRUE(heard("2_1"));
  // Drops what was said so far, so that the last check sees only the reply to Stop.
  spoken();
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(up), 0);
  // Still the number from the first dialog: a refused choice of 2 is not written to the caller's
  // variable.
  EXPECT_EQ(value, 999);
  EXPECT_EQ(spoken(), (Ids{"CANCELLED_1"}));
}

}  // namespace
