#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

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
