#include "app/modes/mode_services.h"

cHookSlot<sModeServices>& mode_services()
{
  static cHookSlot<sModeServices> slot;
  return slot;
}
