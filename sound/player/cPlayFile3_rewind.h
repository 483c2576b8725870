// The rewind state that the two rewinding play operations share within one call; private to
// the playback object's files.
#pragma once

#include "sound/player/cPlayFile3.h"

#include <string>

struct cPlayFile3::sRewind {
  // The step table of `contextType` with the caller's index capped to it; rewinding is enabled
  // when `allowed` and the table has a step there. Without a held rewind key the index starts
  // again at 0.
  sRewind(const char* operation, int context, bool allowed, unsigned* index, int* rest);

  const char* name = "";          // the operation, for the logs
  const int* table = nullptr;     // step distances in ms; null: no rewinding
  unsigned count = 0;
  unsigned* stepIndex = nullptr;  // the caller's progressive-step index
  int* restOut = nullptr;         // the caller's carried distance
  int contextType = 0;            // selects the keyboard layer's counter
  bool enabled = false;
  int sum = 0;                    // distance of the steps not yet applied
  int loggedSum = 0;
  int base = -1;                  // position the sum is counted from; -1 none yet
};

// A rewind target closer than this to either end of a fragment carries past that end.
constexpr int kCarryMarginMs = 5000;

// Where a step of the distance handling goes next.
enum eDistanceStep { eDistanceNextRound, eDistanceCarry, eDistanceEndChecks };

// Milliseconds as seconds with tenths ("-6.0") for the logs.
std::string rewind_seconds_text(int ms);

