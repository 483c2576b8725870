#include "app/win32any/io_path.h"

#include "app/text/codepage.h"
#include "app/win32any/host_error.h"
#include "app/win32any/host_names.h"
#include "platform/devroot/devroot.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <vector>

namespace {

bool exists(const std::string& hostPath)
{
  struct stat info {};
  return ::lstat(hostPath.c_str(), &info) == 0;
}

std::vector<std::string> componentsOf(std::string_view path)
{
  std::vector<std::string> components;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) components.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return components;
}

bool findNoCase(const std::string& hostFolder, const std::string& name, std::string& found)
{
  const int folderFd = ::open(hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) return false;
  const bool any = io_find_name_nocase(folderFd, name, found);
  ::close(folderFd);
  return any;
}

std::string resolveBelowRoot(const std::vector<std::string>& components, bool trailingSlash)
{
  std::string current = devroot_root();
  size_t i = 0;
  for (; i < components.size(); ++i) {
    const std::string candidate = current + "/" + components[i];
    std::string found;
    if (exists(candidate)) {
      current = candidate;
    } else if (findNoCase(current, components[i], found)) {
      current += "/" + found;
    } else {
      break;
    }
  }
  for (; i < components.size(); ++i) current += "/" + components[i];
  if (trailingSlash || components.empty()) current += "/";
  return current;
}

// A new file in an existing folder, the common case of a missing path: only its own name
// needs a look-up without regard to case.
bool resolveInExistingParent(const std::string& hostPath, std::string& resolved)
{
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos || slash == 0 || slash + 1 == hostPath.size()) return false;
  const std::string parent = hostPath.substr(0, slash);
  if (!exists(parent)) return false;
  std::string found;
  const std::string name = hostPath.substr(slash + 1);
  resolved = findNoCase(parent, name, found) ? parent + "/" + found : hostPath;
  return true;
}

}  // namespace

bool io_device_path_utf8(std::string_view devicePath, std::string& utf8Path)
{
  devicePath = devicePath.substr(0, devicePath.find('\0'));
  if (devicePath.size() > IO_MAX_PATH_CHARS + 1) {
    io_set_error(ERROR_BAD_PATHNAME);
    return false;
  }
  if (devicePath.size() == IO_MAX_PATH_CHARS + 1) {
    io_set_error(ERROR_INSUFFICIENT_BUFFER);
    return false;
  }
  // Most paths are plain ASCII, which both encodings write alike.
  if (std::all_of(devicePath.begin(), devicePath.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    utf8Path = devicePath;
    return true;
  }
  const std::wstring wide = cp1251_to_wstring(devicePath);
  if (wide.find(L'\0') != std::wstring::npos) {
    io_set_error(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  utf8Path = wstring_to_utf8(wide);
  return true;
}

bool io_host_path_utf8(std::string_view utf8Path, std::string& hostPath)
{
  std::string resolved;
  if (!devroot_resolve(utf8Path, resolved) || !devroot_join(resolved, hostPath)) {
    io_set_error(ERROR_PATH_NOT_FOUND);
    return false;
  }
  if (resolved.empty() || resolved.front() != '/' || exists(hostPath)) return true;
  if (resolved.back() != '/' && resolveInExistingParent(hostPath, hostPath)) return true;
  hostPath = resolveBelowRoot(componentsOf(resolved), resolved.back() == '/');
  return true;
}

bool io_host_path_as_written(std::string_view devicePath, std::string& hostPath)
{
  std::string utf8Path;
  std::string resolved;
  return io_device_path_utf8(devicePath, utf8Path) && devroot_resolve(utf8Path, resolved) &&
         devroot_join(resolved, hostPath);
}

bool io_host_path(std::string_view devicePath, std::string& hostPath)
{
  std::string utf8Path;
  return io_device_path_utf8(devicePath, utf8Path) && io_host_path_utf8(utf8Path, hostPath);
}

bool io_host_path_w(std::wstring_view devicePath, std::string& hostPath)
{
  return io_host_path_utf8(wstring_to_utf8(devicePath.substr(0, devicePath.find(L'\0'))),
                           hostPath);
}
