#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

using Steady = std::chrono::steady_clock;

const Steady::time_point& processStart()
{
  static const Steady::time_point start = Steady::now();
  return start;
}

// A whole number from 1 to `most` in the environment variable, else `otherwise`.
unsigned clockNumberFromEnvironment(const char* name, unsigned long most, unsigned otherwise)
{
  const char* text = std::getenv(name);
  if (text == nullptr) return otherwise;
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || value < 1 || value > most) return otherwise;
  return static_cast<unsigned>(value);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr unsigned kSanitizedSlowdown = 4;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr unsigned kSanitizedSlowdown = 4;
#else
constexpr unsigned kSanitizedSlowdown = 1;
#endif
#else
constexpr unsigned kSanitizedSlowdown = 1;
#endif

unsigned scaleFromEnvironment()
{
  return clock_scale_for_build(clockNumberFromEnvironment("VOCAMOR_TIME_SCALE", 100000, 1));
}

// The program clock is a line through its last change of scale: at host time `baseHostUs`
// (since the start) it read `baseProgramUs`, and it runs `scale` times faster from there, so a
// new scale carries the clock on from where it stood instead of making it jump. The three
// figures are published under a sequence count (odd while a change is being written), so that
// the many readers of the tick take no lock (the crash handler reads it too) and never see a
// half-written change.
struct sClockLine {
  std::atomic<uint64_t> sequence{0};
  std::atomic<uint64_t> baseProgramUs{0};
  std::atomic<int64_t> baseHostUs{0};
  std::atomic<unsigned> scale{scaleFromEnvironment()};
  std::mutex writer;
};

sClockLine& clockLine()
{
  static sClockLine line;
  return line;
}

int64_t hostMicrosSinceStart()
{
  const auto elapsed = Steady::now() - processStart();
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

uint64_t programMicrosAt(uint64_t baseProgramUs, int64_t baseHostUs, unsigned scale, int64_t hostUs)
{
  const int64_t since = std::max<int64_t>(0, hostUs - baseHostUs);
  return baseProgramUs + static_cast<uint64_t>(since) * scale;
}

// Program microseconds since the start, as a 64-bit count. The host time is read inside the
// sequence, so that a read and a change of scale are ordered and the count never goes back.
uint64_t programMicros()
{
  sClockLine& line = clockLine();
  for (;;) {
    const uint64_t before = line.sequence.load(std::memory_order_acquire);
    if (before % 2 != 0) continue;
    const uint64_t baseProgramUs = line.baseProgramUs.load(std::memory_order_acquire);
    const int64_t baseHostUs = line.baseHostUs.load(std::memory_order_acquire);
    const unsigned scale = line.scale.load(std::memory_order_acquire);
    const int64_t hostUs = hostMicrosSinceStart();
    if (line.sequence.load(std::memory_order_acquire) == before)
      return programMicrosAt(baseProgramUs, baseHostUs, scale, hostUs);
  }
}

uint64_t programMillis()
{
  return programMicros() / 1000;
}

void setScale(unsigned scale)
{
  sClockLine& line = clockLine();
  std::lock_guard<std::mutex> lock(line.writer);
  // A full barrier, so that the host time read below comes after every reader can see the
  // change has begun.
  const uint64_t sequence = line.sequence.fetch_add(1, std::memory_order_seq_cst);
  const int64_t hostUs = hostMicrosSinceStart();
  const uint64_t programUs =
      programMicrosAt(line.baseProgramUs.load(std::memory_order_relaxed),
                      line.baseHostUs.load(std::memory_order_relaxed), line.scale.load(std::memory_order_relaxed), hostUs);
  line.baseProgramUs.store(programUs, std::memory_order_release);
  line.baseHostUs.store(hostUs, std::memory_order_release);
  line.scale.store(scale, std::memory_order_release);
  line.sequence.store(sequence + 2, std::memory_order_release);
}

// Local time is an offset (in program milliseconds) from the program clock.
std::mutex g_localLock;
bool g_localSet = false;
int64_t g_localOffsetMs = 0;

int64_t hostLocalMillisAtStart()
{
  static const int64_t value = [] {
    const std::time_t now = std::time(nullptr);
    std::tm tmLocal{};
    localtime_r(&now, &tmLocal);
    const auto wall = std::chrono::system_clock::now().time_since_epoch();
    const int64_t ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall).count();
    return ms + static_cast<int64_t>(tmLocal.tm_gmtoff) * 1000;
  }();
  return value;
}

int64_t localMillis()
{
  processStart();
  std::lock_guard<std::mutex> lock(g_localLock);
  const int64_t base = g_localSet ? g_localOffsetMs : hostLocalMillisAtStart();
  return base + static_cast<int64_t>(programMillis());
}

}  // namespace

uint32_t GetTickCount()
{
  processStart();
  return static_cast<uint32_t>(programMillis());
}

void Sleep(uint32_t ms)
{
  std::this_thread::sleep_for(clock_host_duration(ms));
}

unsigned clock_time_scale()
{
  return clockLine().scale.load();
}

void clock_set_time_scale(unsigned value)
{
  processStart();
  setScale(clock_scale_for_build(value));
}

unsigned clock_build_slowdown()
{
  static const unsigned slowdown = clockNumberFromEnvironment("VOCAMOR_SLOW_BUILD", 100, kSanitizedSlowdown);
  return slowdown;
}

unsigned clock_scale_for_build(unsigned value)
{
  return std::max(1u, value / clock_build_slowdown());
}

std::chrono::milliseconds clock_host_bound(std::chrono::milliseconds bound)
{
  return bound * clock_build_slowdown();
}

Steady::duration clock_host_duration(uint32_t ms)
{
  const auto us = static_cast<int64_t>(ms) * 1000 / clockLine().scale.load();
  return std::chrono::duration_cast<Steady::duration>(std::chrono::microseconds(us));
}

Steady::time_point clock_deadline(uint32_t ms)
{
  return Steady::now() + clock_host_duration(ms);
}

std::time_t clock_local_time()
{
  return static_cast<std::time_t>(localMillis() / 1000);
}

unsigned clock_local_millis()
{
  return static_cast<unsigned>(localMillis() % 1000);
}

void clock_set_local_time(std::time_t localTime)
{
  processStart();
  const int64_t now = static_cast<int64_t>(programMillis());
  std::lock_guard<std::mutex> lock(g_localLock);
  g_localSet = true;
  g_localOffsetMs = static_cast<int64_t>(localTime) * 1000 - now;
}
