// Keyboard-help contexts: menus and play modes say which keyboard help applies while they run;
// the keyboard help installs the stack that keeps them. Without it nothing is kept.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>

struct HelpContextHooks {
  // Pushes a help context under its owner's name; pop undoes the owner's last push.
  std::function<void(const char* context, const char* owner)> push;
  std::function<void(const char* owner)> pop;
};

// The slot the keyboard help installs its stack in.
cHookSlot<HelpContextHooks>& help_context_hooks();

// Holds a keyboard-help context for its own lifetime, also through an exception.
class cKbdHelpContextGuard {
public:
  // Pushes `context` for `owner`.
  cKbdHelpContextGuard(const char* context, const char* owner);
  ~cKbdHelpContextGuard();
  cKbdHelpContextGuard(const cKbdHelpContextGuard&) = delete;
  cKbdHelpContextGuard& operator=(const cKbdHelpContextGuard&) = delete;

private:
  const char* m_owner;
};
