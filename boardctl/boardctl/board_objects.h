// The radio objects the bring-up makes and the shutdown removes: the Wi-Fi manager on every
// board, the NFC reader on kind 320. Internal to the frame and the exports.
#pragma once

// Makes the Wi-Fi object unless there is one ("%s: start standard wifi module").
void wifi_object_create();
// Powers the Wi-Fi object off and deletes it, when there is one.
void wifi_object_destroy();

// Makes the NFC reader object unless there is one.
void nfc_object_create();
// Stops the NFC reader and deletes it, when there is one.
void nfc_object_destroy();
