// The thread's last system error as the host's file calls leave it: errno values become the
// device's error numbers, and the errno behind a number is remembered so that the failure
// can be logged with the host's own description.
#pragma once

#include "platform/wince/wintypes.h"

#include <string>

// Call after a failed host call on `hostPath`: sets the thread's last error from errno. A
// missing entry is FILE_NOT_FOUND when its folder exists, else PATH_NOT_FOUND.
void io_set_errno_error(int errnoValue, const std::string& hostPath);

// Call for a failure the layer decides itself: sets the thread's last error, with no host text.
void io_set_error(DWORD win32Error);

// Returns the host's description of the last error when it still stands for the errno that
// set it; null otherwise.
const char* io_host_error_text(DWORD win32Error);

// Keeps the thread's last error (and the errno behind it) from construction to the end of
// its scope, for checks that must not change what the caller will report.
class cLastErrorKeeper {
public:
  cLastErrorKeeper();
  ~cLastErrorKeeper();
  cLastErrorKeeper(const cLastErrorKeeper&) = delete;
  cLastErrorKeeper& operator=(const cLastErrorKeeper&) = delete;

private:
  DWORD m_win32Error;
  DWORD m_hostWin32Error;
  int m_errnoValue;
};
