#include "platform/clock/clock.h"
#include "platform/clock/peer_wait.h"
#include "platform/clock/slow_build.h"

#include <gtest/gtest.h>

#include <chrono>

// The peer's own bound stands while it leaves the host at least the floor; a scale that would
// leave less lifts it to the floor.
TEST(PeerWait, AScaledBoundNeverShrinksBelowTheHostFloor)
{
  const uint64_t hostFloorMs = static_cast<uint64_t>(clock_host_bound(std::chrono::seconds(3)).count());
  struct {
    unsigned scale;
    uint32_t ms;
    bool floored;
  } const cases[] = {{1, 10000, false}, {1, 5000, false}, {2, 100000, false}, {300, 10000, true}, {20, 5000, true}};
  for (const auto& c : cases) {
    clock_set_time_scale(c.scale);
    const uint64_t floorMs = hostFloorMs * clock_time_scale();
    EXPECT_EQ(clock_peer_wait_ms(c.ms), c.floored ? floorMs : c.ms) << "scale " << c.scale << ", " << c.ms << " ms";
  }
  clock_set_time_scale(1);
}
