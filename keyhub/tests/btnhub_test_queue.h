// Test helper: what a subscriber's queue holds, taken the way a subscriber takes it.
#pragma once

#include "keyhub/btnhub.h"

#include <vector>

// Takes every queued code of the subscriber, oldest first.
inline std::vector<int> drain(HANDLE id)
{
  std::vector<int> codes;
  while (const int code = btnhub_poll(id, 1)) codes.push_back(code);
  return codes;
}
