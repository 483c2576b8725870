// The sound calls of the key path: key clicks, the volume keys and the equaliser. Start-up
// puts them into the keyboard hooks before the key sources start.
#pragma once

#include "app/keyboard/keyboard_hooks.h"

// Fills the click, volume and equaliser members of `hooks`, leaving the others as they are.
void sound_fill_keyboard_hooks(KeyboardHooks& hooks);
