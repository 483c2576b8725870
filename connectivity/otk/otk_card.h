// The factory-test card: an external card with the folder "/External Card/OTK", either for the
// factory test itself or, with a file "esp32flash" in it, for reflashing the Bluetooth module.
#pragma once

inline constexpr const char* kOtkFolder = "/External Card/OTK";
inline constexpr const char* kOtkIniPath = "/External Card/OTK/otk.ini";

// What the inserted card is for.
enum eOtkCardMode {
  eOtkCardNone = 0,     // no external card, or no OTK folder on it
  eOtkCardTest = 1,     // the factory test card
  eOtkCardReflash = 2,  // the Bluetooth-module reflash card
};

// The mode of the inserted card (eOtkCardMode).
int OtkGetCardMode();
