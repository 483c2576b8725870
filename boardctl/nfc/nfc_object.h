// The one NFC reader object of the library (kind 320 only), as the exports reach it.
#pragma once

#include "boardctl/boardctl/boardctl.h"

// Starts the reader; false without the object or when it could not start.
bool nfc_object_start(NFC_TAG_CALLBACK callback);

// Stops the reader when there is one.
void nfc_object_stop();
