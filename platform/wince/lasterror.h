// The calling thread's last system error number, set by every stand-in call that fails.
#pragma once

#include "platform/wince/wintypes.h"

DWORD GetLastError();
void SetLastError(DWORD error);

// The system error number that stands for a POSIX errno value (2 for ENOENT, 5 for EACCES ...).
DWORD win32_error_from_errno(int errnoValue);
