/*
 * Menu callbacks that run the version report, the card update or the online update, where a
 * nonzero result keeps the menu open.
 */
#include "app/update/update_actions.h"

#include "app/menus/confirm.h"
#include "app/update/update_card.h"
#include "app/update/update_online.h"
#include "sound/messages/aloud_device.h"

bool AloudVersionsAction(int, void*)
{
  AloudVersions();
  return true;
}

bool UpdateFirmwareAction(int, void*)
{
  if (!AskConfirmWillBe("MSGID_UPDATE_FIRWARE")) return true;
  return ServiceRenewFirmware() != 0;
}

bool PerformUpdateAction(int, void*)
{
  return CheckUpdates() != 0;
}
