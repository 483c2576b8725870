// The DAISY clip record that the DAISY reader hands to the playback object: a time range of
// an audio file. The layout is the reader's own (path at 0, begin at 256, end at 260).
#pragma once

#include <cstddef>
#include <cstdint>

struct DaisyClip {
  char path[256];     // Windows-1251 device path of the audio file, NUL-terminated
  uint32_t beginMs;   // clip start within the file
  uint32_t endMs;     // clip end within the file
};

static_assert(offsetof(DaisyClip, beginMs) == 256 && offsetof(DaisyClip, endMs) == 260,
              "the DAISY reader lays the clip out this way");
