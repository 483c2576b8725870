// What the fuel gauge of board 320 has learned about its battery, kept by the running program:
// saved by the hourly poll of the player events, given back to a gauge that forgot it when the
// battery was out, and started afresh for a new battery or one the user says was replaced.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include "platform/clock/slow_build.h"
#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

constexpr unsigned kGaugeBoard = 320;
constexpr const char kParams[] = "battery_learn_params";
// What the simulated gauge holds as learned right after its power-on reset.
constexpr const char kForgotten[] = "112,8766,3000,0,3000";
// The quick start for the design capacity of 3500 mAh sets FullCapRep to twice that.
constexpr const char kQuickStartFullCapRep[] = "7000";
// "Батарея заменена", the program's report of a new battery.
constexpr const char kNewBatterySaid[] = "text \xd0\x91\xd0\xb0\xd1\x82\xd0\xb0\xd1\x80\xd0\xb5\xd1\x8f "
                                         "\xd0\xb7\xd0\xb0\xd0\xbc\xd0\xb5\xd0\xbd\xd0\xb5\xd0\xbd\xd0\xb0";

// The learned values as the simulated gauge holds them now, in the driver's text layout.
std::string gaugeLearned(cVocamorProcess& vocamor)
{
  const std::string reply = vocamor.control.command("gauge learned");
  return reply.rfind("OK ", 0) == 0 ? reply.substr(3) : "(" + reply + ")";
}

// The third of the five values: FullCapRep.
std::string fullCapRep(const std::string& params)
{
  const size_t first = params.find(',');
  const size_t second = params.find(',', first + 1);
  if (first == std::string::npos || second == std::string::npos) return {};
  return params.substr(second + 1, params.find(',', second + 1) - second - 1);
}

::testing::AssertionResult gaugeHolds(cVocamorProcess& vocamor, const std::string& params)
{
  if (scripted_wait_until([&] { return gaugeLearned(vocamor) == params; }, std::chrono::seconds(20)))
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the gauge holds " << gaugeLearned(vocamor) << ", not " << params;
}

// How many times the board has gone to sleep in this run.
unsigned sleepsSoFar(cVocamorProcess& vocamor)
{
  const std::string reply = vocamor.control.command("query sleep");
  return reply.rfind("OK ", 0) == 0 ? static_cast<unsigned>(std::stoul(reply.substr(3))) : 0;
}

// Whether the saved learned values become `params` within the bound (host time). Only a board
// that is awake runs the player events with their hourly poll: each sleep seen meanwhile (one
// that began on the battery before the supply came, however late a busy machine lets it
// begin) is ended by a key. Each look runs the sqlite3 tool, so it looks ten times a second
// rather than as fast as it can.
bool storedWithin(cVocamorProcess& vocamor, const std::string& params, std::chrono::milliseconds bound)
{
  unsigned woken = 0;
  return scripted_wait_until(
      [&] {
        if (vocamor.setting(kParams) == params) return true;
        for (const unsigned sleeps = sleepsSoFar(vocamor); woken < sleeps; ++woken) {
          if (!vocamor.tap("sleep")) return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return false;
      },
      bound);
}

// From standby to the service submenu's battery item, which asks whether the battery was
// replaced.
void askBatteryReplaced(cVocamorProcess& vocamor)
{
  walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                 {"down", {"MSGID_SET_TIME"}},
                 {"down", {"MSGID_SERVICE"}},
                 {"right", {"MSGID_SERVICE", "MSGID_MEMORY_USAGE"}},
                 {"up", {"MSGID_BATTERY_RELP_CONFIRM"}}});
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
}

}  // namespace

TEST(BatteryLearned, WhatTheGaugeLearnsIsSavedHourlyAndGivenBackAfterTheBatteryWasOut)
{
  cVocamorProcess vocamor;
  vocamor.setBoardKind(kGaugeBoard);
  // The board comes up at the ordinary pace; then an hour of the program's clock passes in
  // 12 s. On external power the board stays awake and runs the player events, with their
  // battery poll, after every minute without a key; the idle minute is a fifth of a second
  // then, so a busy machine may let the board go to sleep on its battery before the supply
  // comes (the wait for the save wakes it).
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}, {"sleep_after", 60}}));
  ASSERT_TRUE(vocamor.changeTimeScale(300));
  ASSERT_EQ(vocamor.control.command("supply on"), "OK");
  ASSERT_TRUE(gaugeHolds(vocamor, kForgotten));

  ASSERT_EQ(vocamor.control.command("gauge learn 2"), "OK");
  const std::string learned = gaugeLearned(vocamor);
  ASSERT_NE(learned, kForgotten);
  EXPECT_TRUE(storedWithin(vocamor, learned, clock_host_bound(std::chrono::seconds(90))))
      << "stored: " << vocamor.setting(kParams).value_or("none") << ", learned: " << learned;
  EXPECT_EQ(vocamor.setting("battery_cycles"), "0");

  // The battery is taken out: the program stops where it stands, and the gauge that comes up
  // with the next start has forgotten what it learned. The start gives it back.
  vocamor.powerLoss();
  vocamor.setTimeScale(4);
  ASSERT_TRUE(vocamor.start());
  ASSERT_NE(vocamor.spoken("MSGID_SIVRA_READY"), "");
  EXPECT_TRUE(gaugeHolds(vocamor, learned));
  EXPECT_EQ(vocamor.setting(kParams), learned);
}

TEST(BatteryLearned, ANewBatteryIsStartedAfreshItsValuesSavedAndTheUserTold)
{
  cVocamorProcess vocamor;
  vocamor.setBoardKind(kGaugeBoard);
  // A device that never saved what its gauge learned.
  ASSERT_TRUE(vocamor.runSql("DELETE FROM [settings] WHERE param = 'battery_learn_params';"));
  ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(vocamor.start());
  EXPECT_TRUE(vocamor.speaks({kNewBatterySaid, "MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));

  const std::string started = gaugeLearned(vocamor);
  EXPECT_EQ(fullCapRep(started), kQuickStartFullCapRep);
  EXPECT_EQ(vocamor.setting(kParams), started);
  EXPECT_EQ(vocamor.setting("battery_cycles"), "0");
}

TEST(BatteryLearned, AReplacedBatteryIsStartedAfreshOnlyWhenTheUserConfirms)
{
  cVocamorProcess vocamor;
  vocamor.setBoardKind(kGaugeBoard);
  // What the gauge had learned about the battery that was taken out.
  const std::string old = "130,8700,2900,400,2900";
  ASSERT_TRUE(vocamor.setSetting(kParams, old));
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}));
  ASSERT_TRUE(gaugeHolds(vocamor, old));

  // Any key but Play declines: the gauge and the saved values stay as they were.
  ASSERT_NO_FATAL_FAILURE(askBatteryReplaced(vocamor));
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_CANCELLED_1"}));
  // Back in standby the action has surely ended.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}}}));
  EXPECT_EQ(gaugeLearned(vocamor), old);
  EXPECT_EQ(vocamor.setting(kParams), old);

  ASSERT_NO_FATAL_FAILURE(askBatteryReplaced(vocamor));
  ASSERT_TRUE(vocamor.tap("function+play"));
  EXPECT_TRUE(vocamor.speaks({kNewBatterySaid, "MSGID_SUCCESSFULLY"}));
  const std::string started = gaugeLearned(vocamor);
  EXPECT_EQ(fullCapRep(started), kQuickStartFullCapRep);
  EXPECT_EQ(vocamor.setting(kParams), started);
  EXPECT_EQ(vocamor.setting("battery_cycles"), "0");
}
