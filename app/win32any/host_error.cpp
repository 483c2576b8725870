/*
 * Keeps the thread's last error together with the errno it came from, in a thread-local record
 * beside the system's own value. The setters write both, io_host_error_text uses the record only
 * while the two agree, and cLastErrorKeeper restores both when its scope ends.
 */
#include "app/win32any/host_error.h"

#include "platform/wince/lasterror.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace {

struct HostError {
  DWORD win32Error = ERROR_SUCCESS;
  int errnoValue = 0;
};

thread_local HostError t_hostError;

bool folderOfExists(const std::string& hostPath)
{
  // Trailing slashes would hide the real parent: "/a/b/" must lead to "/a". A lone "/" is kept.
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return true;
  const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
  struct stat info {};
  return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

void io_set_errno_error(int errnoValue, const std::string& hostPath)
{
  DWORD error = win32_error_from_errno(errnoValue);
  // ENOENT does not say which part is missing, so the parent folder is checked.
  if (errnoValue == ENOENT && !folderOfExists(hostPath)) error = ERROR_PATH_NOT_FOUND;
  t_hostError = {error, errnoValue};
  SetLastError(error);
}

void io_set_error(DWORD win32Error)
{
  t_hostError = {win32Error, 0};
  SetLastError(win32Error);
}

const char* io_host_error_text(DWORD win32Error)
{
  // A different number means the last error was set elsewhere since, and the remembered errno
  // would describe the wrong failure.
  if (t_hostError.errnoValue == 0 || t_hostError.win32Error != win32Error) return nullptr;
  return strerrordesc_np(t_hostError.errnoValue);
}

cLastErrorKeeper::cLastErrorKeeper()
    : m_win32Error(GetLastError()),
      m_hostWin32Error(t_hostError.win32Error),
      m_errnoValue(t_hostError.errnoValue)
{
}

cLastErrorKeeper::~cLastErrorKeeper()
{
  t_hostError = {m_hostWin32Error, m_errnoValue};
  SetLastError(m_win32Error);
}
