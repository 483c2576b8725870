#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using Steady = std::chrono::steady_clock;

TEST(Clock, ScaledSleepAdvancesProgramTimeFasterThanHostTime)
{
  clock_set_time_scale(100);
  const uint32_t tickBefore = GetTickCount();
  const auto hostBefore = Steady::now();
  Sleep(10000);
  const auto hostElapsed = Steady::now() - hostBefore;
  EXPECT_GE(GetTickCount() - tickBefore, 10000u);
  // 10 s of program time take 0.1 s of host time; the bound only rules out an unscaled sleep.
  EXPECT_LT(hostElapsed, std::chrono::seconds(5));
}

TEST(Clock, HostDurationDividesByScale)
{
  clock_set_time_scale(1);
  EXPECT_EQ(clock_host_duration(1500), std::chrono::milliseconds(1500));
  clock_set_time_scale(50);
  EXPECT_EQ(clock_time_scale(), clock_scale_for_build(50));
  EXPECT_EQ(clock_host_duration(1500), std::chrono::milliseconds(1500 / clock_time_scale()));
  clock_set_time_scale(0);
  EXPECT_EQ(clock_time_scale(), 1u);
}

// A slow build's clock runs its scale that many times slower, and waits on it are that much
// longer; the child run of this very test checks the figures for a slowdown of 3.
TEST(Clock, ASlowBuildDividesTheScaleAndMultipliesTheBounds)
{
  if (std::getenv("VOCAMOR_SLOW_BUILD") != nullptr) {
    EXPECT_EQ(clock_build_slowdown(), 3u);
    EXPECT_EQ(clock_time_scale(), 10u) << "VOCAMOR_TIME_SCALE=30 as the process started";
    const struct {
      unsigned asked;
      unsigned taken;
    } rows[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}, {7, 2}, {50, 16}, {100000, 33333}};
    for (const auto& row : rows) {
      EXPECT_EQ(clock_scale_for_build(row.asked), row.taken) << row.asked;
      clock_set_time_scale(row.asked);
      EXPECT_EQ(clock_time_scale(), row.taken) << row.asked;
    }
    EXPECT_EQ(clock_host_bound(std::chrono::milliseconds(250)), std::chrono::milliseconds(750));
    return;
  }
  // Outside the child the build's own slowdown holds: 1 plainly, more under sanitizers.
  const unsigned slowdown = clock_build_slowdown();
  EXPECT_GE(slowdown, 1u);
  EXPECT_EQ(clock_host_bound(std::chrono::milliseconds(250)), std::chrono::milliseconds(250) * slowdown);
  EXPECT_EQ(clock_scale_for_build(1), 1u);
  EXPECT_EQ(clock_scale_for_build(40), std::max(1u, 40 / slowdown));

  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("VOCAMOR_SLOW_BUILD", "3", 1);
    ::setenv("VOCAMOR_TIME_SCALE", "30", 1);
    ::execl(self.c_str(), self.c_str(), "--gtest_filter=Clock.ASlowBuildDividesTheScaleAndMultipliesTheBounds",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the run with VOCAMOR_SLOW_BUILD=3 failed";
}

TEST(Clock, SettingLocalTimeChangesOnlyTheProgramsView)
{
  clock_set_time_scale(1);
  const std::time_t hostBefore = std::time(nullptr);
  const std::time_t wanted = 946684800;  // 2000-01-01 00:00:00
  clock_set_local_time(wanted);
  const std::time_t seen = clock_local_time();
  EXPECT_GE(seen, wanted);
  EXPECT_LE(seen, wanted + 2);
  EXPECT_GE(std::time(nullptr), hostBefore);
  EXPECT_LT(clock_local_millis(), 1000u);
}

namespace {

// Host microseconds on the steady clock, to bracket reads of the program clock.
int64_t hostMicros()
{
  return std::chrono::duration_cast<std::chrono::microseconds>(Steady::now().time_since_epoch()).count();
}

// Waits (bounded in host time) until the program clock has gone `ms` past `from`.
bool tickPasses(uint32_t from, uint32_t ms)
{
  const auto deadline = Steady::now() + clock_host_bound(std::chrono::seconds(20));
  while (GetTickCount() - from < ms) {
    if (Steady::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace

// A change of scale carries the clock on from where it stood, both ways, and the new pace
// holds after it. Each read is bracketed by host time, so that how much program time may have
// passed is known whatever the machine's load: at most the bracket's host span at the faster
// scale, plus rounding.
TEST(Clock, AChangeOfScaleCarriesTheClockOnAtTheNewPace)
{
  clock_set_time_scale(1000);
  const unsigned fast = clock_time_scale();
  const unsigned slow = clock_scale_for_build(1);
  // Far more program time than host time has passed, so a clock that restarted at the new pace
  // would fall back (or leap) by most of it.
  ASSERT_TRUE(tickPasses(GetTickCount(), 20000));

  struct Row {
    unsigned from;
    unsigned to;
  };
  for (const Row row : {Row{1000, 1}, Row{1, 1000}, Row{1000, 1}}) {
    clock_set_time_scale(row.from);
    const unsigned faster = std::max(clock_time_scale(), clock_scale_for_build(row.to));
    const int64_t hostBefore = hostMicros();
    const uint32_t tickBefore = GetTickCount();
    clock_set_time_scale(row.to);
    const uint32_t tickAfter = GetTickCount();
    const int64_t hostAfter = hostMicros();
    const int64_t step = static_cast<int32_t>(tickAfter - tickBefore);
    EXPECT_GE(step, 0) << row.from << " -> " << row.to << ": the tick went back";
    EXPECT_LE(step, (hostAfter - hostBefore + 2) * faster / 1000 + 2)
        << row.from << " -> " << row.to << ": the tick jumped";

    // The new pace: over a bracketed span, program time is host time times the new scale.
    const unsigned pace = clock_time_scale();
    const int64_t startEarliest = hostMicros();
    const uint32_t start = GetTickCount();
    const int64_t startLatest = hostMicros();
    ASSERT_TRUE(tickPasses(start, pace == fast ? 5000 : 50));
    const int64_t endEarliest = hostMicros();
    const uint32_t end = GetTickCount();
    const int64_t endLatest = hostMicros();
    const int64_t passed = static_cast<int64_t>(end - start);
    const int64_t slack = 2 + 2 * static_cast<int64_t>(pace) / 1000;
    EXPECT_GE(passed, (endEarliest - startLatest) * pace / 1000 - slack) << "at scale " << pace;
    EXPECT_LE(passed, (endLatest - startEarliest) * pace / 1000 + slack) << "at scale " << pace;
  }
  EXPECT_NE(fast, slow);
  clock_set_time_scale(1);
}

// The local time runs on the same line: a change of scale does not move it.
TEST(Clock, AChangeOfScaleKeepsTheLocalTime)
{
  clock_set_time_scale(1000);
  clock_set_local_time(946684800);
  ASSERT_TRUE(tickPasses(GetTickCount(), 30000));
  const std::time_t before = clock_local_time();
  clock_set_time_scale(1);
  const std::time_t after = clock_local_time();
  EXPECT_GE(after, before);
  EXPECT_LE(after, before + 2);
  EXPECT_GE(before, 946684800 + 30);
}

// Readers on other threads see a tick that never goes back while the scale only rises.
TEST(Clock, TheTickStaysMonotonicForReadersWhileTheScaleChanges)
{
  clock_set_time_scale(1);
  std::atomic<bool> stop{false};
  std::atomic<unsigned> backwards{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 4; ++i) {
    readers.emplace_back([&] {
      uint32_t last = GetTickCount();
      while (!stop.load()) {
        const uint32_t now = GetTickCount();
        if (static_cast<int32_t>(now - last) < 0) backwards.fetch_add(1);
        last = now;
      }
    });
  }
  for (unsigned scale = 1; scale <= 2000; scale += 7) clock_set_time_scale(scale);
  stop.store(true);
  for (std::thread& reader : readers) reader.join();
  EXPECT_EQ(backwards.load(), 0u);
  clock_set_time_scale(1);
}
