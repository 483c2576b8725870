// The wave format record of the system's multimedia layer, shared by the wave devices and the
// speech interfaces.
#pragma once

#include "platform/wince/wintypes.h"

constexpr WORD WAVE_FORMAT_PCM = 1;

#pragma pack(push, 1)
// Laid out as the system lays it out (18 bytes, packed): engines hand it across COM.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
