// Key codes and scan-code words: the bit set that the key sources report, the remaps of the
// source's speed keys, and the mapping of one held word to the small key code the waiting
// loops act on. Pure functions; no state.
#pragma once

#include <cstdint>

// Key code of one key or key combination, as the mailbox and the key readers carry it.
enum eScanCode {
  eScanNone = 0,
  eScanJumpCancel = 1,
  eScanPlay = 2,
  eScanStop = 3,
  eScanForceStop = 4,
  eScanJumpRepeat = 5,
  eScanJoystickDown = 6,
  eScanJoystickUp = 7,
  eScanJoystickLeft = 8,
  eScanJoystickRight = 9,
  eScanSleep = 10,
  eScanForward = 11,
  eScanBackward = 12,
  eScanContextHelp = 129,
  eScanFuncPlay = 130,
  eScanLock = 131,
  eScanContextMenu = 133,
  eScanFuncJoystickDown = 134,
  eScanFuncJoystickUp = 135,
  eScanFuncJoystickLeft = 136,
  eScanSetBookmark = 137,
  eScanFuncSleep = 138,
  eScanFuncForward = 139,
  eScanFuncBackward = 140,
  eScanFourKeys = 141,
  eScanKbdHelp = 142,
  eScanEnterOtkTest = 143,
  eScanOtkTestFmRadio = 144,
  eScanAny = 255,
};

// Bits of the scan-code word.
constexpr uint16_t KBD_BIT_PLAY = 0x0001;
constexpr uint16_t KBD_BIT_BACKWARD = 0x0002;
constexpr uint16_t KBD_BIT_JOYSTICK_LEFT = 0x0004;
constexpr uint16_t KBD_BIT_JOYSTICK_UP = 0x0008;
constexpr uint16_t KBD_BIT_JUMP_CANCEL = 0x0010;
constexpr uint16_t KBD_BIT_FORWARD = 0x0020;
constexpr uint16_t KBD_BIT_JOYSTICK_RIGHT = 0x0040;
constexpr uint16_t KBD_BIT_JOYSTICK_DOWN = 0x0080;
constexpr uint16_t KBD_BIT_JUMP_REPEAT = 0x0100;
constexpr uint16_t KBD_BIT_MINUS = 0x0200;
constexpr uint16_t KBD_BIT_SOURCE_SPEED_DOWN = 0x0400;
constexpr uint16_t KBD_BIT_SLEEP = 0x0800;
constexpr uint16_t KBD_BIT_STOP = 0x1000;
constexpr uint16_t KBD_BIT_PLUS = 0x2000;
constexpr uint16_t KBD_BIT_SOURCE_SPEED_UP = 0x4000;
constexpr uint16_t KBD_BIT_FUNCTION = 0x8000;

// Whole words with a meaning of their own.
constexpr uint16_t KBD_WORD_FOUR_KEYS = 0x8910;
constexpr uint16_t KBD_WORD_VOLUME_RESET = 0x2200;
constexpr uint16_t KBD_WORD_SPEED_DOWN = 0x8200;
constexpr uint16_t KBD_WORD_SPEED_UP = 0xA000;
constexpr uint16_t KBD_WORD_SPEED_RESET = 0xA200;

// The code published through btnhub while keyboard help owns the keys and Function is held 5 s.
constexpr int KBD_HELP_HOLD_CODE = 0x10000;

// The key code of exactly one held bit (Function not counted); 0 for anything else.
int kbd_scancode_to_key(uint16_t word);

// The key code of a held word after the remaps: FourKeys, one key, or one key with Function.
int kbd_word_to_key(uint16_t word);

// The word with the source's speed keys turned into their Function combinations.
uint16_t kbd_remap_word(uint16_t word);

// The key's name as the logs print it ("Play", "KbdHelp"); "" for codes without a name.
const char* kbd_key_name(int code);
