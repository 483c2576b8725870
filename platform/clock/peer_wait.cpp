#include "platform/clock/peer_wait.h"

#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"

#include <algorithm>
#include <chrono>

namespace {

constexpr std::chrono::milliseconds kHostFloor{3000};
// Below INFINITE, so that a floored bound stays a bound.
constexpr uint64_t kLongestMs = 0xFFFFFFFEu;

}  // namespace

uint32_t clock_peer_wait_ms(uint32_t ms)
{
  const uint64_t floorMs = static_cast<uint64_t>(clock_host_bound(kHostFloor).count()) * clock_time_scale();
  return static_cast<uint32_t>(std::min(std::max<uint64_t>(ms, floorMs), kLongestMs));
}
