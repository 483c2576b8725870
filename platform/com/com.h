// The part of COM that the program calls: result codes and identifier creation. Further
// interfaces join here as their users come.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

using HRESULT = int32_t;

constexpr HRESULT S_OK = 0;
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);

inline bool SUCCEEDED(HRESULT result) { return result >= 0; }
inline bool FAILED(HRESULT result) { return result < 0; }

// Fills `guid` with a new random identifier (version 4) from the system's random source.
// S_OK; E_POINTER for null; E_FAIL when the system has no random bytes to give.
HRESULT CoCreateGuid(GUID* guid);
