// The learned parameters between the gauge and the settings: the first start with nothing
// saved, the restore after a restart of the program and a power loss of the gauge, the hourly
// poll and its even cycle values, and a gauge that stops answering.
#include "connectivity/battery/tests/battery_fixture.h"

#include <algorithm>
#include <string>

namespace battery_test {
namespace {

// "_db_to_chip: параметры батареи восстановлены" as the log holds it (Windows-1251).
const std::string kRestoredLog = "_db_to_chip: \xef\xe0\xf0\xe0\xec\xe5\xf2\xf0\xfb \xe1\xe0\xf2\xe0\xf0\xe5\xe8 "
                                 "\xe2\xee\xf1\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed\xfb";
const std::string kNewDataLog = "battery_poll: have new battery learn data";

bool contains(const Ids& ids, const std::string& id)
{
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

using BatteryLearnedData = cBatteryTest;

TEST_F(BatteryLearnedData, FirstStartQuickStartsTheGaugeSavesItsParametersAndSaysSoOrLeavesThatToTheCaller)
{
  const struct {
    const char* name;
    bool report;  // the step says "Батарея заменена" itself
  } rows[] = {{"reported by the step", true}, {"left to the caller", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    storeSaved("", 9);
    m_board.gauge().setBattery(57, 3950, -250);
    heard();
    cBatteryLearnedData data;
    EXPECT_TRUE(data.battery_on_startup(row.report));

    EXPECT_EQ(m_board.gauge().reg(cMax17055Model::kFullCapRep), kQuickStartFullCap);
    EXPECT_EQ(stored("battery_learn_params"), gaugeParams());
    EXPECT_EQ(stored("battery_cycles"), "0");
    EXPECT_EQ(contains(heard(), kReplacedHeard), row.report);
    // "% заряда 57, напр. 3.950, ток -0.250": a discharge current keeps its sign.
    EXPECT_TRUE(m_log.contains("_battery_dump_data: % \xe7\xe0\xf0\xff\xe4\xe0 57, \xed\xe0\xef\xf0. 3.950, "
                               "\xf2\xee\xea -0.250"));
    EXPECT_FALSE(m_log.contains(kRestoredLog));
  }
}

TEST_F(BatteryLearnedData, LearnedParametersSurviveARestartOfTheProgramAndAPowerLossOfTheGauge)
{
  storeSaved("");
  {
    cBatteryLearnedData firstRun;
    firstRun.battery_on_startup();
    markPoll();
    m_board.gauge().learn(3);
    ASSERT_TRUE(hourPassed());
    firstRun.battery_poll();
  }
  const std::string learned = gaugeParams();
  ASSERT_EQ(stored("battery_learn_params"), learned);
  EXPECT_EQ(m_log.count(kNewDataLog), 1u);

  restartWithPowerLoss();
  ASSERT_NE(gaugeParams(), learned) << "the gauge did not forget";
  heard();
  cBatteryLearnedData secondRun;
  EXPECT_FALSE(secondRun.battery_on_startup());

  EXPECT_EQ(gaugeParams(), learned);
  EXPECT_TRUE(m_log.contains(kRestoredLog));
  EXPECT_FALSE(contains(heard(), kReplacedHeard));
}

TEST_F(BatteryLearnedData, ADamagedSavedTextLeavesTheGaugeAndTheSettingsAsTheyAre)
{
  storeSaved("1,2,3");
  const std::string before = gaugeParams();
  cBatteryLearnedData data;
  data.battery_on_startup();

  EXPECT_EQ(gaugeParams(), before);
  EXPECT_EQ(stored("battery_learn_params"), "1,2,3");
  EXPECT_FALSE(m_log.contains(kRestoredLog));
  EXPECT_FALSE(contains(heard(), kReplacedHeard));
}

// Each row is one hourly poll after the gauge's cycle value was set; the learned registers
// change before every poll, so a save shows in the stored text.
struct sPollStep {
  uint16_t cycles;
  bool saves;
};

TEST_F(BatteryLearnedData, PollsSaveOnlyWhenTheCycleValueMovesToAnEvenNumber)
{
  // A previous run saved at cycle value 4 and stored the count as 0.
  storeSaved("120,8750,6800,4,6900");
  cBatteryLearnedData data;
  data.battery_on_startup();
  markPoll();
  ASSERT_EQ(m_board.gauge().reg(cMax17055Model::kCycles), 4);

  const sPollStep steps[] = {
      {4, true},   // the first poll after a start compares against 0
      {5, false},  // 4 to 5
      {6, true},   // 5 to 6
      {6, false},  // unchanged
  };
  uint16_t rcomp = 300;
  for (const sPollStep& step : steps) {
    SCOPED_TRACE("cycles " + std::to_string(step.cycles));
    const std::string before = stored("battery_learn_params");
    m_board.gauge().setReg(cMax17055Model::kRComp0, ++rcomp);
    m_board.gauge().setReg(cMax17055Model::kCycles, step.cycles);
    ASSERT_TRUE(hourPassed());
    data.battery_poll();
    markPoll();
    EXPECT_EQ(stored("battery_learn_params"), step.saves ? gaugeParams() : before);
    EXPECT_EQ(stored("battery_cycles"), "0");
  }
  EXPECT_EQ(m_log.count(kNewDataLog), 2u);
}

TEST_F(BatteryLearnedData, ASecondPollWithinTheHourDoesNothing)
{
  storeSaved("120,8750,6800,4,6900");
  cBatteryLearnedData data;
  data.battery_on_startup();
  markPoll();
  ASSERT_TRUE(hourPassed());
  const uint32_t firstPoll = GetTickCount();
  data.battery_poll();
  const std::string saved = stored("battery_learn_params");

  m_board.gauge().setReg(cMax17055Model::kRComp0, 400);
  m_board.gauge().setReg(cMax17055Model::kCycles, 6);
  data.battery_poll();
  ASSERT_LT(GetTickCount() - firstPoll, kHourMs) << "the host was too slow for this check";
  EXPECT_EQ(stored("battery_learn_params"), saved);
  EXPECT_EQ(m_log.count(kNewDataLog), 1u);

  markPoll();
  ASSERT_TRUE(hourPassed());
  data.battery_poll();
  EXPECT_EQ(stored("battery_learn_params"), gaugeParams());
  EXPECT_EQ(m_log.count(kNewDataLog), 2u);
}

TEST_F(BatteryLearnedData, FirstStartWithASilentGaugeSavesAndSaysNothing)
{
  storeSaved("");
  gaugeSilent(true);
  cBatteryLearnedData data;
  data.battery_on_startup();

  EXPECT_EQ(stored("battery_learn_params"), "");
  EXPECT_FALSE(contains(heard(), kReplacedHeard));
  EXPECT_FALSE(m_log.contains("_battery_dump_data"));
}

TEST_F(BatteryLearnedData, APollWithASilentGaugeIsSkippedUntilTheNextHour)
{
  storeSaved("120,8750,6800,4,6900");
  cBatteryLearnedData data;
  data.battery_on_startup();
  markPoll();
  const std::string saved = stored("battery_learn_params");
  m_board.gauge().setReg(cMax17055Model::kRComp0, 500);

  gaugeSilent(true);
  ASSERT_TRUE(hourPassed());
  data.battery_poll();
  markPoll();
  gaugeSilent(false);
  data.battery_poll();
  ASSERT_LT(GetTickCount() - m_mark, kHourMs) << "the host was too slow for this check";
  EXPECT_EQ(stored("battery_learn_params"), saved);

  ASSERT_TRUE(hourPassed());
  data.battery_poll();
  EXPECT_EQ(stored("battery_learn_params"), gaugeParams());
}

}  // namespace
}  // namespace battery_test

namespace battery_test {
namespace {

using BatteryStartUpVoice = cBatteryTest;

// Start-up runs the step beside its prologue only when it says nothing; the prediction must
// match what the step then does.
TEST_F(BatteryStartUpVoice, TheStepIsKnownToSpeakExactlyWhenItTakesTheNewBatteryRoad)
{
  const struct {
    int kind;
    const char* saved;
    bool speaks;
  } rows[] = {{2, "", true}, {2, "112,8766,3000,4,3000", false}, {0, "", false}, {1, "", false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::to_string(row.kind) + " with \"" + row.saved + "\"");
    m_bridge.kind = row.kind;
    storeSaved(row.saved);
    heard();
    EXPECT_EQ(battery_on_startup_speaks(), row.speaks);
    cBatteryLearnedData data;
    data.battery_on_startup();
    EXPECT_EQ(contains(heard(), kReplacedHeard), row.speaks);
  }
}

}  // namespace
}  // namespace battery_test
