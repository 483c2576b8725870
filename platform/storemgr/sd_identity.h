// The storage-identification control of a disk device ("DSK2:"), as the SD driver answers it:
// a header of four 32-bit words followed by the texts the two offsets point to.
#pragma once

#include "platform/wince/wintypes.h"

constexpr DWORD IOCTL_DISK_GET_STORAGEID = 0x71C24;

// Flags of the answer: which of the two texts is not valid.
constexpr DWORD MANUFACTUREID_INVALID = 0x1;
constexpr DWORD SERIALNUM_INVALID = 0x2;

struct STORAGE_IDENTIFICATION {
  DWORD dwSize;                 // bytes of the whole answer
  DWORD dwFlags;
  DWORD dwManufactureIDOffset;  // from the start of the answer; narrow, terminated
  DWORD dwSerialNumOffset;
};
