#include "app/modes/mode_services.h"

cHookSlot<sModeServices>& mode_services()
{
  static cHookSlot<sModeServices> slot;
  return slot;
}

cKbdHelpContextGuard::cKbdHelpContextGuard(const char* context, const char* owner) : m_owner(owner)
{
  const sModeServices services = mode_services().get();
  if (services.pushHelpContext) services.pushHelpContext(context, owner);
}

cKbdHelpContextGuard::~cKbdHelpContextGuard()
{
  const sModeServices services = mode_services().get();
  if (services.popHelpContext) services.popHelpContext(m_owner);
}
