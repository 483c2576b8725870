/*
 * Turns a word of held keys into one key code by exact table lookup, and codes into names for the
 * logs. A raw word first passes kbd_remap_word, then kbd_word_to_key, which strips Function and
 * asks kbd_scancode_to_key for the single key left. The tables are constant, so any thread may
 * call in without a lock.
 */
#include "app/keyboard/kbd_codes.h"

#include <array>
#include <utility>

namespace {

// Function, Plus, Minus and the source's speed bits have no entry, so such words give no key code.
constexpr std::array<std::pair<uint16_t, int>, 11> kSingleKeys{{
    {KBD_BIT_JUMP_CANCEL, eScanJumpCancel},
    {KBD_BIT_PLAY, eScanPlay},
    {KBD_BIT_STOP, eScanStop},
    {KBD_BIT_JUMP_REPEAT, eScanJumpRepeat},
    {KBD_BIT_JOYSTICK_DOWN, eScanJoystickDown},
    {KBD_BIT_JOYSTICK_UP, eScanJoystickUp},
    {KBD_BIT_JOYSTICK_LEFT, eScanJoystickLeft},
    {KBD_BIT_JOYSTICK_RIGHT, eScanJoystickRight},
    {KBD_BIT_SLEEP, eScanSleep},
    {KBD_BIT_FORWARD, eScanForward},
    {KBD_BIT_BACKWARD, eScanBackward},
}};

// eScanForceStop has no entry, so its name is "".
constexpr std::array<std::pair<int, const char*>, 28> kNames{{
    {eScanNone, "None"},
    {eScanJumpCancel, "JumpCancel"},
    {eScanPlay, "Play"},
    {eScanStop, "Stop"},
    {eScanJumpRepeat, "JumpRepeat"},
    {eScanJoystickDown, "JoystickDown"},
    {eScanJoystickUp, "JoystickUp"},
    {eScanJoystickLeft, "JoystickLeft"},
    {eScanJoystickRight, "JoystickRight"},
    {eScanSleep, "Sleep"},
    {eScanForward, "Forward"},
    {eScanBackward, "Backward"},
    {eScanContextHelp, "ContextHelp"},
    {eScanFuncPlay, "FuncPlay"},
    {eScanLock, "Lock"},
    {eScanContextMenu, "ContextMenu"},
    {eScanFuncJoystickDown, "FuncJoystickDown"},
    {eScanFuncJoystickUp, "FuncJoystickUp"},
    {eScanFuncJoystickLeft, "FuncJoystickLeft"},
    {eScanSetBookmark, "SetBookmark"},
    {eScanFuncSleep, "FuncSleep"},
    {eScanFuncForward, "FuncForward"},
    {eScanFuncBackward, "FuncBackward"},
    {eScanFourKeys, "FourKeys"},
    {eScanKbdHelp, "KbdHelp"},
    {eScanEnterOtkTest, "EnterOtkTest"},
    {eScanOtkTestFmRadio, "OtkTestFmRadio"},
    {eScanAny, "Any"},
}};

}  // namespace

int kbd_scancode_to_key(uint16_t word)
{
  for (const auto& [bit, code] : kSingleKeys) {
    if (word == bit) return code;
  }
  return eScanNone;
}

// FourKeys goes first: without Function, 0x8910 leaves three bits, which match no single key.
// Otherwise Function adds 128, so 0x8001 gives Play, 2, and then 130, FuncPlay. Function alone
// stays 0.
int kbd_word_to_key(uint16_t word)
{
  if (word == KBD_WORD_FOUR_KEYS) return eScanFourKeys;
  const int key = kbd_scancode_to_key(word & ~KBD_BIT_FUNCTION);
  if (key != eScanNone && (word & KBD_BIT_FUNCTION)) return key + 128;
  return key;
}

// Only whole words match; a speed key held with any other key passes unchanged.
uint16_t kbd_remap_word(uint16_t word)
{
  switch (word) {
    case KBD_BIT_SOURCE_SPEED_UP: return KBD_WORD_SPEED_UP;
    case KBD_BIT_SOURCE_SPEED_DOWN: return KBD_WORD_SPEED_DOWN;
    case KBD_BIT_SOURCE_SPEED_UP | KBD_BIT_SOURCE_SPEED_DOWN: return KBD_WORD_SPEED_RESET;
    default: return word;
  }
}

const char* kbd_key_name(int code)
{
  for (const auto& [value, name] : kNames) {
    if (value == code) return name;
  }
  return "";
}
