// What the network menu needs from parts of the program that this library is not linked
// with; start-up installs them.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <cstddef>
#include <functional>

struct QvwifiHooks {
  // The text editor (stredit) on a zero-terminated buffer of `capacity` characters, on the
  // Latin grid; returns when the user leaves it.
  std::function<void(wchar_t* buffer, size_t capacity)> editText;
};

cHookSlot<QvwifiHooks>& qvwifi_hooks();
