// The operator's walk through the list of step tests: the key after a passed step repeats it,
// goes back or on, or stops the run; the ends of the list sound the error and repeat; a failed
// step is offered again until given up; the Bluetooth step is skipped on boards without it.
#include "connectivity/otk/otk_runner.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <mutex>

using namespace otk_test;

namespace {

// Drives otkRunTestList and OtkRunTest with fake steps, then checks which steps ran, the return
// value and the messages spoken. In the walk tests a step leaves the next key in the mailbox while
// it runs, so the list is walked on the test's own thread. The failure tests that press a key
// start the call through run(), wait with heard() for the failure message, press the key and
// collect the return value with finished(). A zero key stands for a run that leaves nothing.
constexpr int kNoKey = 0;

// Steps that pass, each leaving the operator's next key (from a script) in the mailbox.
class cScriptedSteps {
public:
  explicit cScriptedSteps(std::deque<int> keys) : m_keys(std::move(keys)) {}

  // The returned function keeps a pointer to this object, so the object must outlive the list
  // built from it. The steps share one queue: a key belongs to the next run, whichever index that
  // is.
  OtkProcedure step(int index)
  {
    return [this, index] {
      std::lock_guard<std::mutex> lock(m_lock);
      m_runs.push_back(index);
      const int key = m_keys.empty() ? kNoKey : m_keys.front();
      if (!m_keys.empty()) m_keys.pop_front();
      // With no key the mailbox is left as it is, not overwritten with a zero.
      if (key != kNoKey) kbd_replace_pending_key(key);
      return 1;
    };
  }

  std::vector<int> runs()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_runs;
  }

private:
  std::mutex m_lock;
  std::deque<int> m_keys;
  std::vector<int> m_runs;
};

struct sWalkCase {
  const char* name;
  std::deque<int> keys;   // the key after each run, in order
  std::vector<int> runs;  // the entries run, in order
  int result;
  int errorSignals;
  bool interrupted;
};

class OtkRunnerWalk : public cOtkTest, public ::testing::WithParamInterface<sWalkCase> {};

}  // namespace

TEST_P(OtkRunnerWalk, KeyAfterEachStepDecidesTheNext)
{
  cScriptedSteps steps(GetParam().keys);
  const std::vector<OtkTestEntry> list = {{"MSGID_OTK_WIFI", steps.step(0), false},
                                          {"MSGID_OTK_FM_RECORD", steps.step(1), false},
                                          {"MSGID_OTK_ALARM", steps.step(2), false}};

  EXPECT_EQ(otkRunTestList(list, 2), GetParam().result);

  EXPECT_EQ(steps.runs(), GetParam().runs);
  const Ids said = spoken();
  EXPECT_EQ(std::count(said.begin(), said.end(), "signal 4"), GetParam().errorSignals) << ::testing::PrintToString(said);
  EXPECT_EQ(std::count(said.begin(), said.end(), "OTK_INTERRUPTED"), GetParam().interrupted ? 1 : 0);
}

// One key is used up per run. In PlayRepeats, step 0 leaves Play and runs again; its second run
// leaves nothing, so step 1 follows and leaves Play in turn. The script is then empty and the walk
// ends as 0, 0, 1, 1, 2.
INSTANTIATE_TEST_SUITE_P(
    OtkKeys, OtkRunnerWalk,
    ::testing::Values(
        sWalkCase{"NoKeysRunTheListToItsEnd", {}, {0, 1, 2}, 1, 0, false},
        sWalkCase{"OtherKeysGoOn", {eScanJoystickRight, eScanSleep, eScanJoystickLeft}, {0, 1, 2}, 1, 0, false},
        sWalkCase{"PlayRepeats", {eScanPlay, kNoKey, eScanPlay}, {0, 0, 1, 1, 2}, 1, 0, false},
        sWalkCase{"UpOnTheFirstSoundsTheErrorAndRepeats", {eScanJoystickUp}, {0, 0, 1, 2}, 1, 1, false},
        sWalkCase{"DownOnTheLastSoundsTheErrorAndRepeats", {eScanJoystickDown, eScanJoystickDown, eScanJoystickDown},
                  {0, 1, 2, 2}, 1, 1, false},
        sWalkCase{"UpGoesBack", {kNoKey, eScanJoystickUp}, {0, 1, 0, 1, 2}, 1, 0, false},
        sWalkCase{"StopInterrupts", {kNoKey, eScanStop}, {0, 1}, 0, 0, true},
        sWalkCase{"PlayerEventInterrupts", {eScanForceStop}, {0}, 0, 0, true},
        sWalkCase{"StopAfterTheLastStillInterrupts", {kNoKey, kNoKey, eScanStop}, {0, 1, 2}, 0, 0, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs once without a parameter although its fixture takes one, so GetParam() must not be called
// here.
TEST_F(OtkRunnerWalk, BluetoothStepIsSkippedWithoutTheModule)
{
  cScriptedSteps steps({});
  const std::vector<OtkTestEntry> list = {{"MSGID_OTK_BT", steps.step(0), true},
                                          {"MSGID_OTK_WIFI", steps.step(1), false}};
  EXPECT_EQ(otkRunTestList(list, 1), 1);
  EXPECT_EQ(steps.runs(), std::vector<int>{1});
  // The skipped step is not announced either.
  EXPECT_EQ(spoken(), Ids{"OTK_WIFI"});

  EXPECT_EQ(otkRunTestList(list, 2), 1);
  // Runs add up over both calls: the first left 1, the second adds 0 and 1.
  EXPECT_EQ(steps.runs(), (std::vector<int>{1, 0, 1}));
}

namespace {

// A step that fails until it has run `failures` times.
class cFailingStep {
public:
  explicit cFailingStep(int failures) : m_failures(failures) {}
  OtkProcedure procedure()
  {
    // Counts before comparing: with one failure asked for, run 1 gives 0 and run 2 gives 1.
    return [this] { return ++m_runs > m_failures ? 1 : 0; };
  }
  int runs() const { return m_runs.load(); }

private:
  const int m_failures;
  std::atomic<int> m_runs{0};
};

class OtkRunnerFailure : public cOtkTest {};

}  // namespace

TEST_F(OtkRunnerFailure, PlayRunsAFailedStepAgain)
{
  cFailingStep step(1);
  auto result = run([&] { return int(OtkRunTest(step.procedure(), "MSGID_OTK_ALARM")); });
  ASSERT_TRUE(heard("OTK_FAILED"));
  key(KBD_BIT_PLAY);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(step.runs(), 2);
}

TEST_F(OtkRunnerFailure, OtherKeysRepeatTheFailureUntilStop)
{
  cFailingStep step(5);
  auto result = run([&] { return int(OtkRunTest(step.procedure(), "MSGID_OTK_ALARM")); });
  ASSERT_TRUE(heard("OTK_FAILED"));
  key(KBD_BIT_JOYSTICK_LEFT);
  ASSERT_TRUE(heard("OTK_FAILED"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  // A count of 1 shows that the left key only brought the message back, without running the step
  // again.
  EXPECT_EQ(step.runs(), 1);
  EXPECT_TRUE(heard("CANCELLED_1"));
}

TEST_F(OtkRunnerFailure, SixtySecondsWithoutAKeyGiveUp)
{
  cFailingStep step(1);
  // At this scale sixty seconds pass in about a tenth of a second, so the test can simply wait out
  // the limit.
  clock_set_time_scale(600);
  const bool passed = OtkRunTest(step.procedure(), "MSGID_OTK_ALARM");
  clock_set_time_scale(20);
  EXPECT_FALSE(passed);
  EXPECT_EQ(spoken(), (Ids{"OTK_ALARM", "OTK_FAILED", "CANCELLED_1"}));
}

TEST_F(OtkRunnerFailure, GivingUpEndsTheList)
{
  // This step would pass on a second run, so the 0 below also shows that Stop did not repeat it.
  cFailingStep step(1);
  const std::vector<OtkTestEntry> list = {{"MSGID_OTK_WIFI", step.procedure(), false}};
  auto result = run([&] { return otkRunTestList(list, 2); });
  ASSERT_TRUE(heard("OTK_FAILED"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
}
