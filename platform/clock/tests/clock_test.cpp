#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <chrono>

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
  EXPECT_EQ(clock_host_duration(1500), std::chrono::milliseconds(30));
  clock_set_time_scale(0);
  EXPECT_EQ(clock_time_scale(), 1u);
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
