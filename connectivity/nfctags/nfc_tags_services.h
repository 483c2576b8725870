// Start-up's one call for NFC tags: hands the tag operations to the bridge, whose worker runs
// them for requests 34 to 37.
#pragma once

// Installs the bridge's NFC operations.
void nfcTagsInstallServices();
