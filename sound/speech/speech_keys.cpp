/*
 * Maps a key kind to a static zero-terminated list of scan codes, with the speed keys in a list of
 * their own. The lists last as long as the program, so callers never free them.
 */
#include "sound/speech/speech_keys.h"

namespace {

// 0xFFFF closes sets A and B although no key source of the program sends it.
constexpr int kSetA[] = {0x40, 0x4, 0x20, 0x2, 0x10, 0x1, 0x1000, 0x100, 0x8100, 0x80, 0x8, 0x800, 0x8800, 0xFFFF, 0};
// Just the terminator: a loop over the list ends at once, without a null check.
constexpr int kNoKeys[] = {0};
constexpr int kSetB[] = {0x40, 0x4,    0x8040, 0x8004, 0x20, 0x2, 0x10,  0x8010,
                         0x1,  0x1000, 0x100,  0x8100, 0x80, 0x8, 0x800, 0xFFFF, 0};
constexpr int kSetC[] = {0x40,   0x4,   0x20, 0x2, 0x2000, 0x200,  0x10,    0x1,
                         0x1000, 0x100, 0x80, 0x8, 0x8000, 0x800, 0x10000, 0};
constexpr int kSpeedKeys[] = {SCAN_SPEED_SLOWER, SCAN_SPEED_FASTER, SCAN_SPEED_RESET, 0};

}  // namespace

const int* speech_key_set(int keyKind)
{
  switch (keyKind) {
  case 1:
    return kNoKeys;
  case 2:
    return kSetB;
  case 3:
    return kSetC;
  default:
    return kSetA;
  }
}

const int* speech_speed_keys()
{
  return kSpeedKeys;
}
