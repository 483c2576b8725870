// boardctl's side of an NDEF message: the library hands it on in pieces, which are put back
// together in one 65536-byte buffer; a whole message whose records end with ME inside it goes
// to the application (event 1) and each record is logged.
#pragma once

#include "boardctl/boardctl/boardctl.h"

#include <cstddef>
#include <cstdint>

// The pull callback registered with the library: a piece, its length and the message size.
void nfc_NdefPullCallback(unsigned char* piece, unsigned short pieceLength, unsigned int messageSize);

// Where whole messages go (event 1); null: nowhere. Called before the discovery thread runs.
void nfc_NdefSetSink(NFC_TAG_CALLBACK callback);

// Forgets a message that was cut off; called before the next tag is read.
void nfc_NdefReset();

// Logs each record of a complete message by its kind.
void nfc_LogNdefRecords(const uint8_t* message, size_t size);
