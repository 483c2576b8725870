/*
 * Tests CMyProfiler's reports, warnings and saved files. All tests but the one with threads use a
 * clock that moves only when they move it, so times can be compared exactly. pass() records one
 * checkpoint pass of a chosen length, and reportOf() takes the report as text, which also empties
 * the profiler.
 */
#include "app/utils/CMyProfiler.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// A profiler whose clock the test moves.
class cSteppedProfiler : public CMyProfiler {
public:
  using CMyProfiler::CMyProfiler;
  uint32_t currentTime() override { return now; }
  uint32_t now = 0;
};

// Opens and closes one pass of `name` that lasts `ms`.
void pass(cSteppedProfiler& profiler, const char* name, unsigned line, uint32_t ms)
{
  const std::string key = profiler.checkpoint_begin(name, line);
  profiler.now += ms;
  profiler.checkpoint_end(key, 0);
}

std::string reportOf(CMyProfiler& profiler)
{
  std::ostringstream out;
  profiler.writeReport(out);
  return out.str();
}

TEST(Profiler, ReportGivesHitsTotalShareAndAverage)
{
  cSteppedProfiler profiler("demux");
  profiler.timerStart();
  pass(profiler, "parse", 10, 10);
  pass(profiler, "parse", 10, 20);
  pass(profiler, "parse", 10, 30);
  pass(profiler, "download", 20, 7);
  // Brings the measured time to 10 + 20 + 30 + 7 + 53 = 120 ms. Of this 60 is 50%, and 7 is 5.8%,
  // reported as 5 because the share is cut down, not rounded.
  profiler.now += 53;
  profiler.timerStop();
  // Neither time after the first stop nor a second stop may change the measured time.
  profiler.now += 500;
  profiler.timerStop();
  EXPECT_EQ(profiler.measuredTime(), 120u);
  EXPECT_EQ(reportOf(profiler),
            "== profiler demux report begin ===\n"
            "measuring time 120 ms.\n"
            "parse:10: hit count 3, total time 60 (50%), average 20\n"
            "download:20: hit count 1, total time 7 (5%)\n"
            "== profiler demux report end ===\n\n");
  // The first report took the results, so nothing is left to write.
  EXPECT_EQ(reportOf(profiler), "");
}

TEST(Profiler, ShareOfAZeroOrLongMeasuredTime)
{
  cSteppedProfiler idle("idle");
  // The timer was never started, so the measured time is 0 and the share must come out as 0%
  // without a division by it.
  pass(idle, "step", 1, 5);
  EXPECT_NE(reportOf(idle).find("step:1: hit count 1, total time 5 (0%)\n"), std::string::npos);

  // 50 000 000 ms times 100 does not fit in 32 bits.
  cSteppedProfiler longRun("long");
  longRun.timerStart();
  pass(longRun, "step", 2, 50000000);
  longRun.now += 50000000;
  longRun.timerStop();
  EXPECT_NE(reportOf(longRun).find("step:2: hit count 1, total time 50000000 (50%)\n"), std::string::npos);
}

TEST(Profiler, UnknownKeysScopesAndTheSlowPassWarning)
{
  cSteppedProfiler profiler("p");
  std::vector<std::string> warnings;
  profiler.setWarningSink([&](const char* text, size_t length) { warnings.emplace_back(text, length); });
  // Ending a key that was never begun must not create an entry.
  profiler.checkpoint_end("never:1", 0);
  EXPECT_EQ(reportOf(profiler), "");

  // A pass of 1000 ms stays quiet and one of 1001 warns, so the limit itself is still allowed.
  pass(profiler, "fast", 3, 1000);
  pass(profiler, "slow", 4, 1001);
  {
    CMyProfilerCheckpoint scope(profiler, "scope", 5);
    profiler.now += 2;
  }
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], "CMyProfiler::checkpoint_end:slow:4 TOO MUCH TIME ELAPSED (1001ms)");
  EXPECT_NE(reportOf(profiler).find("scope:5: hit count 1, total time 2 (0%)\n"), std::string::npos);

  // A name this long would make the warning exceed 127 characters, the length at which its text is
  // cut.
  const std::string longName(200, 'n');
  pass(profiler, longName.c_str(), 6, 2000);
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[1].size(), 127u);
}

TEST(Profiler, ThreadsShareCheckpoints)
{
  CMyProfiler profiler("threads");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&profiler] {
      // The scope closes at each turn of the loop, so four threads give 4 * 500 = 2000 hits if no
      // update is lost. The total is left open because this profiler uses its own clock.
      for (int i = 0; i < 500; ++i) CMyProfilerCheckpoint scope(profiler, "shared", 1);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_NE(reportOf(profiler).find("shared:1: hit count 2000, total time "), std::string::npos);
}

TEST(Profiler, SaveReportAppendsToTheProfileFileAndRewindsTheStream)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME/LOGS");
  cSteppedProfiler profiler("aac/demux:1");
  pass(profiler, "step", 1, 4);
  std::stringstream stream;
  // A stream in the failed state would refuse writing and reading; saveReport has to clear that
  // and leave the read position at the start for the loop below.
  stream.setstate(std::ios::failbit);
  ASSERT_TRUE(profiler.saveReport(nullptr, false, &stream));
  std::vector<std::string> lines;
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "== profiler aac/demux:1 report begin ===");
  EXPECT_EQ(lines[2], "step:1: hit count 1, total time 4 (0%)");

  // The save above took the results, so there is nothing to write and the answer is false.
  EXPECT_FALSE(profiler.saveReport(nullptr, false, nullptr));
  pass(profiler, "again", 2, 1);
  ASSERT_TRUE(profiler.saveReport(nullptr, false, nullptr));

  // The slash and colon of the profiler's name appear as $ and their hex codes, so the name stays
  // a single file name.
  const std::string file = "/Internal Card/RUNTIME/LOGS/aac$2Fdemux$3A1-profile.log";
  const std::string text = root.readFile(file);
  // find and rfind agree when the text occurs once or not at all, and the next check rules out the
  // latter. The second save thus appended without repeating the first report.
  EXPECT_EQ(text.find("step:1:"), text.rfind("step:1:"));
  EXPECT_NE(text.find("step:1:"), std::string::npos);
  EXPECT_GT(text.find("again:2:"), text.find("step:1:"));

  pass(profiler, "named", 3, 1);
  ASSERT_TRUE(profiler.saveReport("given.log", false, nullptr));
  EXPECT_NE(root.readFile("/Internal Card/RUNTIME/LOGS/given.log").find("named:3:"), std::string::npos);
  // Nothing is pending here either, yet with true as the second argument the call succeeds.
  EXPECT_TRUE(profiler.saveReport("given.log", true, nullptr));
}

TEST(Profiler, AnUntakenReportGoesToStandardOutputAtTheEnd)
{
  std::ostringstream captured;
  // The inner scopes destroy the profilers while std::cout is redirected, since that is when an
  // untaken report is written. The old buffer is put back before captured goes away.
  std::streambuf* previous = std::cout.rdbuf(captured.rdbuf());
  {
    cSteppedProfiler profiler("leftover");
    pass(profiler, "step", 9, 3);
  }
  {
    cSteppedProfiler reported("reported");
    pass(reported, "step", 9, 3);
    reportOf(reported);
  }
  std::cout.rdbuf(previous);
  EXPECT_EQ(captured.str().find("== profiler leftover report begin ==="), 0u);
  EXPECT_EQ(captured.str().find("reported"), std::string::npos);
}

}  // namespace
