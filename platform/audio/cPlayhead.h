// Program-time pacing of a device that has no hardware behind it: how many bytes it has moved
// at its byte rate while running. Buffers that follow each other keep one time line, so a
// stream of buffers neither drifts nor gains a gap per buffer.
#pragma once

#include <chrono>
#include <cstdint>

class cPlayhead {
public:
  using tTime = std::chrono::steady_clock::time_point;

  // A stopped playhead at 0 for `bytesPerSecond`, counting whole blocks of `blockAlign` bytes.
  cPlayhead(uint32_t bytesPerSecond, uint32_t blockAlign);

  // Starts moving from the current count at `now`; no effect while running.
  void start(tTime now);

  // Stops, keeping the count reached at `now` but no more than `limit`.
  void stop(tTime now, uint64_t limit);

  // Back to a stopped 0.
  void reset();

  // True between start and stop.
  bool running() const { return m_running; }

  // Bytes moved by `now` (whole blocks).
  uint64_t bytes(tTime now) const;

  // Host time at which the count reaches `target`; only meaningful while running.
  tTime deadline(uint64_t target) const;

private:
  uint32_t m_bytesPerSecond;
  uint32_t m_blockAlign;
  bool m_running = false;
  uint64_t m_anchorBytes = 0;
  tTime m_anchorTime{};
};
