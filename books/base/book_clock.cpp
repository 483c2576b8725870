/*
 * Gives the book readers local time from the platform clock, or one fixed value while zero or more
 * has been set for it.
 */
#include "books/base/book_clock.h"

#include "platform/clock/clock.h"

#include <atomic>

namespace {

std::atomic<int64_t> g_fixedNowMs{-1};

}  // namespace

int64_t book_clock_now_ms()
{
  const int64_t fixed = g_fixedNowMs.load();
  if (fixed >= 0) return fixed;
  return static_cast<int64_t>(clock_local_time()) * 1000 + clock_local_millis();
}

int64_t book_clock_now_seconds()
{
  return book_clock_now_ms() / 1000;
}

void book_clock_set_for_test(int64_t ms)
{
  g_fixedNowMs.store(ms);
}
