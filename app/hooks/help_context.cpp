/*
 * Ties a help context to a guard's scope through replaceable hooks.
 */
#include "app/hooks/help_context.h"

cHookSlot<HelpContextHooks>& help_context_hooks()
{
  static cHookSlot<HelpContextHooks> slot;
  return slot;
}

cKbdHelpContextGuard::cKbdHelpContextGuard(const char* context, const char* owner) : m_owner(owner)
{
  if (const auto push = help_context_hooks().get().push) push(context, owner);
}

cKbdHelpContextGuard::~cKbdHelpContextGuard()
{
  // Only the pointer was kept, so the owner string must outlive the guard.
  if (const auto pop = help_context_hooks().get().pop) pop(m_owner);
}
