/*
 * Computes a byte count from elapsed time instead of counting transfers. An anchor pairs a count
 * with a moment: start() sets the moment, stop() folds the bytes moved since then into the count,
 * and bytes() and deadline() convert from the anchor in opposite directions.
 */
#include "platform/audio/cPlayhead.h"

#include <algorithm>

#include "platform/clock/clock.h"

cPlayhead::cPlayhead(uint32_t bytesPerSecond, uint32_t blockAlign)
    : m_bytesPerSecond(bytesPerSecond), m_blockAlign(blockAlign ? blockAlign : 1)
{
}

void cPlayhead::start(tTime now)
{
  if (m_running)
    return;
  m_running = true;
  m_anchorTime = now;
}

void cPlayhead::stop(tTime now, uint64_t limit)
{
  if (!m_running)
    return;
  // The limit cannot pull the count below the anchor: from anchor 1000 with 5000 reached, limit
  // 3000 keeps 3000 and limit 500 keeps 1000.
  m_anchorBytes = std::min(bytes(now), std::max(limit, m_anchorBytes));
  m_running = false;
}

void cPlayhead::reset()
{
  m_running = false;
  m_anchorBytes = 0;
}

uint64_t cPlayhead::bytes(tTime now) const
{
  if (!m_running || now <= m_anchorTime)
    return m_anchorBytes;
  // Program time runs clock_time_scale() times faster than host time.
  const auto hostNs = std::chrono::duration_cast<std::chrono::nanoseconds>(now - m_anchorTime).count();
  const unsigned __int128 moved =
      static_cast<unsigned __int128>(hostNs) * clock_time_scale() * m_bytesPerSecond / 1000000000u;
  // At 176400 bytes a second, time scale 1 and blocks of 4, 1.01 ms gives 178 bytes, counted as
  // 176.
  const uint64_t whole = static_cast<uint64_t>(moved) - static_cast<uint64_t>(moved) % m_blockAlign;
  return m_anchorBytes + whole;
}

cPlayhead::tTime cPlayhead::deadline(uint64_t target) const
{
  if (target <= m_anchorBytes)
    return m_anchorTime;
  const unsigned __int128 ahead = target - m_anchorBytes;
  const unsigned __int128 scaledRate = static_cast<unsigned __int128>(m_bytesPerSecond) * clock_time_scale();
  // Rounded up, so that at the deadline the count has really reached the target.
  const auto ns = static_cast<int64_t>((ahead * 1000000000u + scaledRate - 1) / scaledRate);
  return m_anchorTime + std::chrono::nanoseconds(ns);
}
