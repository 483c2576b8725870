// The online update action: with the user's consent it connects Wi-Fi, checks the maker's
// update description and brings a newer package onto the external card, speaking the size
// and the percentage received while it downloads; a successful update asks for a restart.
#pragma once

#include <cstdint>

// What the progress function remembers between calls.
struct UpdateProgressRecord {
  bool sizeAnnounced = false;
  uint32_t lastReportTick = 0;  // system tick of the last spoken report
  uint32_t lastReceivedKb = 0;
};

// The download's progress function over an UpdateProgressRecord: the size on the first call,
// the percentage at most every 10 s; false when Stop or a player event was pending (taken),
// other pending keys are dropped.
bool CheckUpdatesProgress(uint32_t totalKb, uint32_t receivedKb, void* record);

// The online update: 1 to stay in the menu, 0 after a successful update (the restart
// through "startup.exe" is requested).
int CheckUpdates();
