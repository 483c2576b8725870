// Progress reports of a long operation: the interval rule, the reports a running thread makes
// on a fast clock, the progress arithmetic, and the progress sounds it plays.
#include "sound/waits/SoundLoopThread.h"

#include "platform/audio/wav_file.h"
#include "platform/bass/bass.h"
#include "platform/clock/clock.h"
#include "sound/signals/tests/signal_test_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

using signal_test::waitFor;

namespace {

// What the progress callback was given, with the program time of each call.
struct sReports {
  std::mutex lock;
  std::vector<std::uint32_t> ticks;
  std::vector<unsigned> percents;

  ProgressCallback callback()
  {
    return [this](unsigned percent, unsigned total) {
      EXPECT_EQ(total, 100u);
      std::lock_guard<std::mutex> guard(lock);
      ticks.push_back(GetTickCount());
      percents.push_back(percent);
    };
  }
  size_t count()
  {
    std::lock_guard<std::mutex> guard(lock);
    return ticks.size();
  }
};

class SoundLoopTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(50);
    setenv("VOCAMOR_AUDIO", "null", 1);
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
  }
  void TearDown() override { BASS_Free(); }

  // The first report's percentage of a reporter fed by `feed`.
  unsigned firstReportedPercent(const std::function<void(SoundLoopThread&)>& feed)
  {
    sReports reports;
    SoundLoopThread loop(reports.callback(), "/Internal Card/sounds");
    loop.setFirstInterval(0);
    feed(loop);
    loop.setMethod(eProgressCallback);
    loop.start();
    EXPECT_TRUE(waitFor([&] { return reports.count() >= 1; }));
    loop.stop();
    std::lock_guard<std::mutex> guard(reports.lock);
    return reports.percents.empty() ? 999 : reports.percents.front();
  }

  cTempDeviceRoot m_root;
};

}  // namespace

TEST(SoundLoopInterval, GrowsWithTheExpectedLengthOfTheOperation)
{
  struct sCase {
    unsigned reports;
    int percent;
    std::uint32_t elapsedMs;
    std::uint32_t expected;
  };
  const sCase cases[] = {
      {0, 3, 1000, 5000},      // nothing reported yet
      {1, 18, 6000, 5000},     // about 33 s in all: every 5 s
      {6, 90, 30000, 5000},
      {1, 1, 15000, 10000},    // about 1500 s: 5, 10, 20, 40, then 60 s
      {2, 1, 25000, 20000},
      {3, 3, 45000, 40000},
      {4, 8, 85000, 60000},
      {9, 20, 300000, 60000},
      {3, 10, 20000, 10000},   // about 200 s
      {2, 0, 100000, 20000},   // no progress yet counts as 600 s
      {4, 0, 100000, 60000},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.reports << " reports, " << c.percent << "% after " << c.elapsedMs);
    EXPECT_EQ(sound_loop_interval(c.reports, c.percent, c.elapsedMs), c.expected);
  }
  EXPECT_EQ(sound_loop_interval(0, 50, 100, 1000), 1000u);
}

TEST(SoundLoopInterval, ProgressSoundsGoByTenths)
{
  struct sCase {
    int percent;
    const char* file;
  };
  const sCase cases[] = {{-5, "run_00.wav"}, {0, "run_00.wav"},  {9, "run_00.wav"},      {10, "run_10.wav"},
                         {55, "run_50.wav"}, {99, "run_90.wav"}, {100, "complete.wav"}, {250, "complete.wav"}};
  for (const sCase& c : cases) EXPECT_STREQ(sound_loop_file_name(c.percent), c.file) << c.percent;
}

TEST_F(SoundLoopTest, ASlowOperationIsReportedAfter5_10_20_40AndThen60Seconds)
{
  // A slower clock than the other cases: the first interval must not drown in host jitter.
  clock_set_time_scale(10);
  sReports reports;
  // Intervals count from the loop's construction.
  const std::uint32_t start = GetTickCount();
  SoundLoopThread loop(reports.callback(), "/Internal Card/sounds");
  loop.setPercent(1);
  loop.setMethod(eProgressCallback);
  loop.start();
  ASSERT_TRUE(waitFor([&] { return reports.count() >= 6; }, std::chrono::seconds(60)));
  loop.stop();

  const std::uint32_t expected[] = {5000, 10000, 20000, 40000, 60000, 60000};
  std::lock_guard<std::mutex> guard(reports.lock);
  std::uint32_t previous = start;
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const std::uint32_t interval = reports.ticks[i] - previous;
    // The thread looks once a second; a loaded host adds to that on a fast clock, so the
    // upper bound only shows that the interval did not reach the next step's length (half as
    // long again where the steps stay at 60 s).
    EXPECT_GE(interval, expected[i]);
    const bool grows = i + 1 < 6 && expected[i + 1] > expected[i];
    EXPECT_LT(interval, grows ? expected[i + 1] : expected[i] * 3 / 2);
    EXPECT_EQ(reports.percents[i], 1u);
    previous = reports.ticks[i];
  }
}

TEST_F(SoundLoopTest, MethodOffStaysSilentHoweverTheProgressMoves)
{
  sReports reports;
  SoundLoopThread loop(reports.callback(), "/Internal Card/sounds");
  loop.setFirstInterval(0);
  loop.start();
  const std::uint32_t start = GetTickCount();
  for (int percent : {10, 50, 100}) loop.setPercent(percent);
  ASSERT_TRUE(waitFor([&] { return GetTickCount() - start > 12000; }));
  loop.stop();
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_EQ(loop.reports(), 0u);
}

TEST_F(SoundLoopTest, ProgressIsComputedWithoutOverflowAndFromTheStoredTotal)
{
  EXPECT_EQ(firstReportedPercent([](SoundLoopThread& loop) { loop.setProgress(50000000u, 100000000u); }), 50u);
  EXPECT_EQ(firstReportedPercent([](SoundLoopThread& loop) { loop.setProgress(4000000000u, 4100000000u); }), 97u);
  EXPECT_EQ(firstReportedPercent([](SoundLoopThread& loop) {
              loop.setProgress64(3000000000000ull, 4000000000000ull);
            }),
            75u);
  EXPECT_EQ(firstReportedPercent([](SoundLoopThread& loop) {
              loop.setTotal(200);
              loop.setProgress(50, 0);
            }),
            25u);
  EXPECT_EQ(firstReportedPercent([](SoundLoopThread& loop) {
              loop.setPercent(7);
              loop.setProgress(5, 0);  // no total at all: nothing changes
            }),
            7u);
}

TEST_F(SoundLoopTest, TheCompletedOperationPlaysItsSound)
{
  const std::string capture = m_root.root() + "/progress.wav";
  setenv("VOCAMOR_AUDIO", ("capture:" + capture).c_str(), 1);
  const WAVEFORMATEX format = wav_pcm16_format(22050, 1);
  std::vector<std::uint8_t> complete = wav_header(format, 2000);
  for (int i = 0; i < 2000; ++i) complete.push_back(static_cast<std::uint8_t>(i * 7));
  m_root.writeFile("/Internal Card/sounds/complete.wav", std::string(complete.begin(), complete.end()));

  SoundLoopThread loop(nullptr, "/Internal Card/sounds");
  loop.setFirstInterval(0);
  loop.setMethod(eProgressSounds);
  loop.setPercent(100);
  loop.start();
  ASSERT_TRUE(waitFor([&] {
    sWavData played;
    return wav_read_file(capture, played) &&
           played.pcm == std::vector<std::uint8_t>(complete.begin() + 44, complete.end());
  }));
  loop.stop();
}

TEST_F(SoundLoopTest, AHeldLoopKeepsQuietAndARestartCountsTheIntervalFromThen)
{
  sReports reports;
  SoundLoopThread loop(reports.callback(), "/Internal Card/sounds");
  const std::uint32_t start = GetTickCount();
  loop.setPercent(50);
  loop.setMethod(eProgressCallback);
  loop.setHold(true);
  EXPECT_TRUE(loop.held());
  loop.start();
  // Past the first interval, with the thread having looked a few times.
  ASSERT_TRUE(waitFor([&] { return GetTickCount() - start >= 9000; }, std::chrono::seconds(20)));
  EXPECT_EQ(reports.count(), 0u);

  const std::uint32_t released = GetTickCount();
  loop.restartInterval();
  loop.setHold(false);
  ASSERT_TRUE(waitFor([&] { return reports.count() >= 1; }, std::chrono::seconds(20)));
  loop.stop();
  std::lock_guard<std::mutex> guard(reports.lock);
  EXPECT_GE(reports.ticks.front() - released, 5000u);
}

// A report that outlasts stop()'s 10 s wait: stop gives up and leaves the thread in its report,
// but the reporter's end waits for it, so no report runs on past its owner (and past the
// program's end into its static destruction).
TEST_F(SoundLoopTest, TheEndOfTheReporterWaitsForAReportThatStopLeftRunning)
{
  struct sBlockedReport {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool released = false;
    bool finished = false;
  } report;
  const auto isSet = [&report](const bool& flag) {
    std::lock_guard<std::mutex> guard(report.lock);
    return flag;
  };
  std::thread releaser;
  {
    SoundLoopThread loop(
        [&report](unsigned, unsigned) {
          std::unique_lock<std::mutex> guard(report.lock);
          report.entered = true;
          report.changed.notify_all();
          report.changed.wait(guard, [&report] { return report.released; });
          report.finished = true;
        },
        "/Internal Card/sounds");
    loop.setFirstInterval(0);
    loop.setMethod(eProgressCallback);
    loop.setPercent(10);
    loop.start();
    ASSERT_TRUE(waitFor([&] { return isSet(report.entered); }));
    const std::uint32_t stopping = GetTickCount();
    loop.stop();
    EXPECT_GE(GetTickCount() - stopping, 10000u);
    EXPECT_FALSE(isSet(report.finished));
    // Released well after a second bounded wait would have given up.
    const std::uint32_t ending = GetTickCount();
    releaser = std::thread([&report, ending] {
      waitFor([ending] { return GetTickCount() - ending > 25000; }, std::chrono::seconds(60));
      std::lock_guard<std::mutex> guard(report.lock);
      report.released = true;
      report.changed.notify_all();
    });
  }
  EXPECT_TRUE(isSet(report.finished));
  releaser.join();
}
