/*
 * Fills the bridge's table of NFC hooks with the tag operations and hands it over in one call.
 */
#include "connectivity/nfctags/nfc_tags_services.h"

#include "app/bridge/nfc_hooks.h"
#include "connectivity/nfctags/nfc_tags.h"

#include <utility>

void nfcTagsInstallServices()
{
  BridgeNfcHooks hooks;
  hooks.startListen = &nfcStartListen;
  hooks.stopListen = &nfcStopListen;
  hooks.trigger = &nfcTrigger;
  hooks.getTtsString = &nfcGetTtsString;
  hooks.getBtLabel = &nfcGetBtLabel;
  bridge_nfc_hooks_install(std::move(hooks));
}
