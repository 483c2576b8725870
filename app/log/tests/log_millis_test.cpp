#include "app/log/log_millis.h"

#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <ctime>

namespace {

// Distance of two millisecond-in-second values on the circle of 1000.
unsigned circularDistance(unsigned a, unsigned b)
{
  const unsigned d = (a + 1000 - b) % 1000;
  return d > 500 ? 1000 - d : d;
}

class LogMillis : public ::testing::Test {
protected:
  LogMillis() { clock_set_time_scale(1); }
  ~LogMillis() override { clock_set_time_scale(1); }
};

}  // namespace

// The printed milliseconds count from the local second whatever the tick's phase: the offset is
// found without waiting for the second to turn and still follows the clock.
TEST_F(LogMillis, PrintedMillisecondsFollowTheLocalSecond)
{
  const std::time_t base = clock_local_time();
  // Local seconds set at different phases of the tick's second.
  for (int phase = 0; phase < 4; ++phase) {
    clock_set_local_time(base + phase * 10);
    const unsigned offset = log_millisecond_offset();
    EXPECT_LT(offset, 1000u);
    EXPECT_LE(circularDistance(log_millis_in_second(offset), clock_local_millis()), 2u) << "phase " << phase;
    Sleep(137);
    EXPECT_LE(circularDistance(log_millis_in_second(offset), clock_local_millis()), 2u) << "phase " << phase;
  }
}
