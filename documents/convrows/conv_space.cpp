#include "documents/convrows/conv_space.h"

#include "app/log/sdlog.h"
#include "app/win32any/plain_files.h"

#include <atomic>

namespace {

constexpr unsigned kCheckEvery = 256;

std::atomic<unsigned> g_checks{0};
std::atomic<bool> g_exhausted{false};

}  // namespace

void conv_space_reset()
{
  g_checks = 0;
  g_exhausted = false;
}

bool conv_space_exhausted_now()
{
  if (g_exhausted) return true;
  if (g_checks.fetch_add(1) % kCheckEvery != 0) return false;
  const uint64_t freeBytes = internal_card_free_bytes();
  // 0 is also the answer when the card cannot be asked; a card that is really full fails the
  // conversion's own writes.
  if (freeBytes == 0 || freeBytes >= kConvFreeSpaceReserve) return false;
  sdlog_error("%s: %llu bytes free on the internal card, conversion stopped", "conv_space_exhausted_now",
              static_cast<unsigned long long>(freeBytes));
  g_exhausted = true;
  return true;
}

bool conv_space_exhausted() { return g_exhausted; }
