/*
 * Holds the last error number of each thread and translates POSIX errno values into system error
 * numbers.
 */
#include "platform/wince/lasterror.h"

#include <cerrno>

namespace {
// One per thread, so a failure on one thread does not overwrite the number another is about to
// read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
  return t_lastError;
}

void SetLastError(DWORD error)
{
  t_lastError = error;
}

DWORD win32_error_from_errno(int errnoValue)
{
  switch (errnoValue) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS: return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENODEV:
    case ENXIO: return ERROR_NOT_READY;
    case EFAULT: return ERROR_NOACCESS;
    case EILSEQ: return ERROR_NO_UNICODE_TRANSLATION;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case EIO: return ERROR_NOT_READY;
    // Unlisted values keep their low 16 bits under a marker in the high half, so they stay
    // recognisable: 95 becomes 0xFFFF005F.
    default: return 0xFFFF0000u | static_cast<DWORD>(errnoValue & 0xFFFF);
  }
}
