// The stages of the board's bring-up and shutdown that user_init and user_deinit run in
// order. Internal to the frame.
#pragma once

// Under hUserMutex: codec mode pin, codec probes, microcontroller link, gauge (kind 320),
// power monitor, first power byte, radio power pin off. False at the first stage that failed.
bool bringUpBoard();

// The Wi-Fi object, USB host off, tuner off and the USB-host thread (kind 230); false when a
// stage failed.
bool startDrivers();

// The codec mode pin low again, the line-in detect pin an input and the radio pin low.
void prepareCodecPins();

// Codec init with its jack thread, then line-in as the recording input; false on failure.
bool startCodec();

// Copies "\external card\wifi_overlap.ini" over the internal one when the SD card is present.
void copyWifiOverlap();

// The shutdown before the link closes: Bluetooth request dropped (kind 320), jack thread
// stopped, deinit flag set, NFC and Wi-Fi objects removed, USB-host thread ended.
void stopDrivers();
