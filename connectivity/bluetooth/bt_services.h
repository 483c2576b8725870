// Start-up's installation of the Bluetooth controller into the hook slots of the lower
// subsystems; the main cycle starts and stops its worker.
#pragma once

// Fills the Bluetooth menu's controller slot, the NFC label pairing's calls, the reflash
// preparation's hooks, the playback object's remote button and the key path's Bluetooth calls
// (the other hooks of those slots are kept). Call after the board kind has been read.
// Call once at start-up, before the key sources start; it starts no thread.
void bluetoothInstallServices();

