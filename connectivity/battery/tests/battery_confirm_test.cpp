// The menu action for a replaced battery, answered by key; boards without the gauge; and the
// hooks through which the player events and the settings menu reach the battery code.
#include "connectivity/battery/tests/battery_fixture.h"

#include "app/keyboard/keyboard_hooks.h"
#include "app/menus/menu_hooks.h"
#include "connectivity/battery/battery_install.h"

#include <future>
#include <string>

namespace battery_test {
namespace {

// Five values in the order of gaugeParams(). The third, 6800, differs from the 7000 a quick start
// sets, so a fresh save cannot be mistaken for this text.
const std::string kSaved = "120,8750,6800,4,6900";
// Also unlike the quick start's 7000, so the register alone shows whether the gauge was started
// afresh.
constexpr uint16_t kWornFullCap = 5000;

class BatteryReplacedConfirm : public cBatteryTest {
protected:
  // Runs the confirmation, answers the question with `keys` and returns its result.
  bool answer(cBatteryLearnedData& data, uint16_t keys)
  {
    // The confirmation blocks until it is answered, so it runs on a second thread while this one
    // plays the user. The borrowed `data` stays valid, because the future from std::async waits
    // for its task before it is destroyed.
    auto result = std::async(std::launch::async, [&data] { return data.battery_replced_confirm(); });
    // Waits for the last message of the question, so that the key answers it and does not arrive
    // ahead of it.
    EXPECT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE "));
    key(keys);
    EXPECT_EQ(result.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return result.get();
  }
};

// One case: the keys pressed, whether the gauge answers reads, and the return value and message
// ids expected after the question.
struct sAnswer {
  const char* name;
  uint16_t keys;
  bool gaugeAnswers;
  bool result;
  Ids heardAfterQuestion;
};

TEST_F(BatteryReplacedConfirm, TheAnswerDecidesWhetherTheGaugeStartsAfresh)
{
  const sAnswer answers[] = {
      {"Play", KBD_BIT_PLAY, true, true, {kReplacedHeard, "SUCCESSFULLY"}},
      {"Function+Play", KBD_BIT_FUNCTION | KBD_BIT_PLAY, true, true, {kReplacedHeard, "SUCCESSFULLY"}},
      {"Stop", KBD_BIT_STOP, true, false, {"CANCELLED_1"}},
      {"Forward", KBD_BIT_FORWARD, true, false, {"CANCELLED_1"}},
      {"Play, gauge silent", KBD_BIT_PLAY, false, false, {"ERROR"}},
  };
  for (const sAnswer& row : answers) {
    SCOPED_TRACE(row.name);
    storeSaved(kSaved);
    m_board.gauge().setReg(cMax17055Model::kFullCapRep, kWornFullCap);
    // With reads failing, a confirmed replacement ends in "ERROR", and the capacity stays at 5000.
    gaugeSilent(!row.gaugeAnswers);
    cBatteryLearnedData data;
    // Discards what was spoken earlier, so that `said` below holds this row alone.
    heard();

    EXPECT_EQ(answer(data, row.keys), row.result);
    gaugeSilent(false);
    const Ids said = heard();
    const Ids question = {"BATTERY_RELP_CONFIRM", "silence", "CONFIRM_PLEASE"};
    Ids expected = question;
    expected.insert(expected.end(), row.heardAfterQuestion.begin(), row.heardAfterQuestion.end());
    EXPECT_EQ(said, expected);
    const bool replaced = row.result;
    EXPECT_EQ(m_board.gauge().reg(cMax17055Model::kFullCapRep), replaced ? kQuickStartFullCap : kWornFullCap);
    EXPECT_EQ(stored("battery_learn_params"), replaced ? gaugeParams() : kSaved);
  }
}

using BatteryOtherBoards = cBatteryTest;

TEST_F(BatteryOtherBoards, BoardsWithoutTheGaugeAreLeftAlone)
{
  for (const int kind : {0, 1}) {
    SCOPED_TRACE("board kind " + std::to_string(kind));
    m_bridge.kind = kind;
    storeSaved("");
    // Bringing the driver up in SetUp may already have written to the gauge; only writes made from
    // here on count.
    m_board.gauge().clearWrites();
    m_log.clear();
    heard();
    cBatteryLearnedData data;

    data.battery_on_startup();
    markPoll();
    EXPECT_FALSE(data.battery_replced_confirm());
    // With the hour over, the interval cannot be what keeps the poll quiet, which leaves the board
    // check.
    ASSERT_TRUE(hourPassed());
    data.battery_poll();

    EXPECT_TRUE(m_log.contains("battery_on_startup: skip, MAX17055 is not available"));
    EXPECT_TRUE(m_log.contains("battery_replced_confirm: skip, MAX17055 is not available"));
    EXPECT_TRUE(heard().empty());
    EXPECT_TRUE(m_board.gauge().writes().empty());
    EXPECT_EQ(stored("battery_learn_params"), "");
  }
}

using BatteryServices = cBatteryTest;

TEST_F(BatteryServices, InstallFillsTheBatteryHooksAndKeepsTheOthers)
{
  KeyboardHooks keys;
  // Marker hooks that the battery code does not own; their values 1 and 2 show below that the
  // install kept them.
  keys.otkCardMode = [] { return 1; };
  const KeyboardHooks previousKeys = keyboard_hooks_install(keys);
  MenuHooks menus;
  menus.boardKind = [] { return 2; };
  const MenuHooks previousMenus = menu_hooks_install(menus);
  // A board without the gauge makes the menu hook return at once, instead of asking a question and
  // waiting for a key.
  m_bridge.kind = 0;

  batteryInstallServices();
  const KeyboardHooks installedKeys = keyboard_hooks();
  const MenuHooks installedMenus = menu_hooks();
  // Restored before the assertions, because a failed ASSERT leaves the function and would leave
  // the test's hooks installed.
  keyboard_hooks_install(previousKeys);
  menu_hooks_install(previousMenus);

  ASSERT_TRUE(installedKeys.batteryPoll);
  ASSERT_TRUE(installedMenus.batteryReplacedConfirm);
  EXPECT_EQ(keyboard_hook_or(installedKeys.otkCardMode, 0), 1);
  EXPECT_EQ(menu_hook_call(installedMenus.boardKind), 2);
  // The log line this produces shows that the hook really leads into the battery code.
  installedMenus.batteryReplacedConfirm();
  EXPECT_TRUE(m_log.contains("battery_replced_confirm: skip, MAX17055 is not available"));
}

}  // namespace
}  // namespace battery_test
