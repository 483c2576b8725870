/*
 * Works on a book's path strings and reads its files into memory. The path functions treat "/" and
 * "\" alike as separators and judge the text only, so they tell nothing about whether a file
 * exists. Reading is the one step that goes to the file system, after the device path has been
 * mapped to a host path.
 */
#include "txtextract/daisy/daisy_paths.h"

#include "app/text/codepage.h"
#include "app/win32any/io_path.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

std::string daisy_folder_of(std::string_view path)
{
  size_t end = path.find_last_of("/\\");
  if (end == std::string_view::npos) end = path.rfind(':');
  // The separator is kept, so a relative name can be appended directly: "C:\Book\a.smil" gives
  // "C:\Book\".
  return end == std::string_view::npos ? std::string() : std::string(path.substr(0, end + 1));
}

bool daisy_reference_to_cp1251(std::string_view utf8, std::string& cp1251)
{
  std::string converted = utf8_to_cp1251_str(utf8);
  // The converter drops what it cannot write; a name that lost characters names another file.
  if (cp1251_to_utf8_str(converted) != utf8) return false;
  cp1251 = std::move(converted);
  return true;
}

bool daisy_reference_is_confined(std::string_view reference)
{
  if (reference.empty() || reference.front() == '/' || reference.front() == '\\') return false;
  if (reference.find(':') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= reference.size()) {
    size_t end = reference.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = reference.size();
    // Only a whole component counts: "a/..b" passes, while "a/../b" is refused although it would
    // resolve inside the folder.
    if (reference.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

std::string daisy_smil_key(std::string_view devicePath)
{
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start <= devicePath.size()) {
    size_t end = devicePath.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = devicePath.size();
    const std::string_view component = devicePath.substr(start, end - start);
    if (component == "..") {
      // A ".." with nothing left to remove is dropped. A drive counts as an ordinary component, so
      // "C:\Book\..\A.smil" becomes "/c:/a.smil".
      if (!components.empty()) components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  std::string key;
  for (const std::string_view component : components) {
    key += '/';
    key += component;
  }
  return string_to_lower_cp1251(key);
}

eDaisyRead daisy_read_file(const std::string& devicePath, std::string& bytes)
{
  std::string hostPath;
  if (!io_host_path(devicePath, hostPath)) return eDaisyReadCannotOpen;
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return eDaisyReadCannotOpen;
  if (static_cast<unsigned long long>(info.st_size) > DAISY_MAX_XML_BYTES) return eDaisyReadTooLarge;
  // Plain reads: a stream's buffer would cost more than the read of a small file itself.
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return eDaisyReadCannotOpen;
  // Read to the end rather than by the size seen, which may change under us. The caller's
  // string is read into so that its memory serves file after file.
  std::string& read = bytes;
  // The extra byte lets a file of unchanged size end without growing the buffer: 100 bytes go into
  // 101, and the next read has room to report the end.
  read.resize(static_cast<size_t>(info.st_size) + 1);
  size_t used = 0;
  for (;;) {
    if (used == read.size()) {
      // A full buffer already larger than the limit proves the file too large, so reading stops
      // and the size check after the loop refuses it.
      if (read.size() > DAISY_MAX_XML_BYTES) break;
      read.resize(read.size() * 2);
    }
    const ssize_t got = ::read(fd, read.data() + used, read.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // This value marks a read error, so that the descriptor is closed in one place before the
      // result is decided.
      if (got < 0) used = std::string::npos;
      break;
    }
    used += static_cast<size_t>(got);
  }
  ::close(fd);
  if (used == std::string::npos) return eDaisyReadCannotOpen;
  if (used > DAISY_MAX_XML_BYTES) return eDaisyReadTooLarge;
  read.resize(used);
  return eDaisyReadOk;
}
