// NFC tags in the main program, on boards of kind 2: listening through boardctl's reader, the
// tag callback that keeps what the last tags carried, and the operations that hand it out.
// Listening and the queries run on the bridge's worker (requests 34 to 37), the callback on
// boardctl's reader thread, the network save on the main thread; all share the bridge's NFC
// lock. On other boards every operation does nothing and answers false.
#pragma once

#include <cstdint>
#include <string>

// boardctl's tag callback: event 1 hands on a message whose records end with ME inside
// boardctl's buffer; events 0 and 2 change nothing. Does nothing unless listening.
void nfcTagCallback(int event, void* data);

// Starts boardctl's reader with nfcTagCallback unless listening already.
void nfcStartListen();

// Stops the reader when listening, dropping the pending Bluetooth label and the message-read
// flag; the tag text and the Wi-Fi credentials stay.
void nfcStopListen();

// True once after a message was read (the flag is cleared).
bool nfcTrigger();

// While listening, copies the tag text out (emptying it when `clear`); whether it was not
// empty.
bool nfcGetTtsString(std::wstring* text, bool clear);

// Copies the pending Bluetooth label (142 bytes) out and clears it; false when none is
// pending.
bool nfcGetBtLabel(uint8_t* record);

// Stores the network of the last Wi-Fi tag among the preferred networks and hands it to the
// Wi-Fi worker, saying so; the credentials are gone afterwards in every case. Main thread.
void nfcSaveWifiNetwork();

