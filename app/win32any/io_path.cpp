/*
 * Turns device paths into host paths in two steps: the text is checked and converted to UTF-8,
 * then placed under the device root. Windows-1251 paths take both steps, while UTF-16 paths are
 * converted here directly and join at the second. Lookup ignores case except in the as-written
 * form, which resolves and joins the path without searching for names.
 */
#include "app/win32any/io_path.h"

#include "app/text/codepage.h"
#include "app/win32any/host_error.h"
#include "app/win32any/host_names.h"
#include "platform/devroot/devroot.h"
#include "platform/devroot/devroot_nocase.h"

#include <algorithm>

bool io_device_path_utf8(std::string_view devicePath, std::string& utf8Path)
{
  // Cutting at the first NUL comes before the length tests, so only the text ahead of it counts.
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
  // NULs in the input were cut off above, so one found here marks a byte the conversion could not
  // map.
  if (wide.find(L'\0') != std::wstring::npos) {
    io_set_error(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  utf8Path = wstring_to_utf8(wide);
  return true;
}

bool io_host_path_utf8(std::string_view utf8Path, std::string& hostPath)
{
  if (devroot_join_nocase(utf8Path, hostPath)) return true;
  io_set_error(ERROR_PATH_NOT_FOUND);
  return false;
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
