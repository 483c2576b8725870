// The file layer's classification of system errors: the table that turns a system error
// number into a result class and a small result code, and the report modes that decide which
// of those codes are spoken to the user.
#pragma once

#include "platform/wince/wintypes.h"

// Result code of a file operation; each has one spoken prompt.
enum eIoResult : int {
  eIoUnknown = -1,
  eIoSuccess = 0,
  eIoDisk = 1,
  eIoNoExternalCard = 2,
  eIoNotReady = 3,
  eIoNoFile = 4,
  eIoNoPath = 5,
  eIoNoData = 6,
  eIoNoMoreData = 7,
  eIoInvalidParameter = 8,
  eIoBadPathName = 9,
  eIoDenied = 10,
  eIoDirNotEmpty = 11,
  eIoDiskFull = 12,
  eIoExist = 13,
  eIoWriteProtect = 14,
  eIoNoMoreEntries = 16,
  eIoBadAlloc = 17,
};

// Which failures an operation speaks: 0 all, 1 not the "no data" kind, 2 not a missing file or
// path either, 3 only a missing card, 4 none. Any other value behaves as 0.
enum eIoReportMode : int {
  eIoReportAll = 0,
  eIoReportQuietNoData = 1,
  eIoReportQuietMissing = 2,
  eIoReportCardOnly = 3,
  eIoReportSilent = 4,
};

// Whether the error says the file or a folder of its path does not exist.
bool io_error_is_missing(DWORD win32Error);

// Returns the class of a system error number (1 success, 0 soft failure, -1 error) and fills
// the code, the row's text and the code's name when their pointers are given. Unknown
// numbers give -1, -1, "Unknown Win32 error" and "?".
int win32_error_lookup(DWORD win32Error, int* code, const char** text, const char** name);

// Returns whether the report mode lets a code be spoken.
bool io_mode_speaks(int code, int reportMode);

// Returns the message id spoken for a code ("MSGID_UNKNOWN_ERROR" outside 1..17).
const char* io_message_id(int code);
