// The update from the external card: the user has copied update files onto the card; their
// versions are compared with the device's, a downgrade is asked for and recorded in the
// registry for the installer, and the program ends for a restart through "startup.exe", which
// installs them.
#pragma once

#include <cstdint>

// What the scan of the external card found.
struct ExternalUpdateScan {
  uint16_t currentBoard = 0;
  uint16_t imageFileBoard = 0;   // the board number that image file names carry
  uint16_t currentImage = 0;
  uint16_t currentCab = 0;       // the checklist number (program package version)
  bool upgradeFound = false;     // a file of the current version or newer
  bool downgradeFound = false;
  uint16_t bestDowngrade = 0;    // the highest version found below the current one
};

// The board number in the names of image files for a board: 301 for the boards of that line.
uint16_t update_image_file_board(uint16_t board);

// Reads the device's versions and compares every update file on "/External Card/" with
// them; false when the versions could not be read (logged).
bool ScanExternalUpdateFiles(ExternalUpdateScan& result);

// The file's first 16-bit little-endian word, and the second when asked for; false when the
// file cannot be opened or is too short (logged, except a file of 2 or 3 bytes asked for two).
bool ReadUpdateVersionWords(const char* path, uint16_t* first, uint16_t* second);

// Counts one candidate of `kind` ("CAB", "image", "image-sb"): below `current` it is a
// downgrade, otherwise (also when equal) an upgrade.
void UpdateExternalVersionScan(ExternalUpdateScan& result, uint16_t candidate, uint16_t current, const char* kind,
                               const char* path);

// Records in the registry that the user accepted a downgrade; true when the value was set.
bool SetUpdateDowngradeAllowedValue();

// The card update: when there is something to install and, for a downgrade, the user agreed,
// requests the restart through "startup.exe" (the exit request) and returns 0; otherwise
// speaks why not and returns 1.
int ServiceRenewFirmware();
