#include "platform/devroot/devroot_nocase.h"

#include "platform/devroot/devroot.h"
#include "platform/devroot/utf8_value.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

bool isContinuation(unsigned char byte)
{
  return (byte & 0xC0) == 0x80;
}

bool isTwoByteLead(unsigned char byte)
{
  return byte >= 0xC2 && byte <= 0xDF;
}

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
  const bool any = devroot_find_name_nocase(folderFd, name, found);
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

// The characters of bytes 0x80 to 0xBF of Windows-1251, the device's code page, but for 0x98,
// which has none; 0xC0 to 0xFF are А to я.
constexpr char16_t kCp1251Upper[] = u"ЂЃ‚ѓ„…†‡€‰Љ‹ЊЌЋЏђ‘’“”•–—™љ›њќћџ\u00A0ЎўЈ¤Ґ¦§Ё©Є«¬\u00AD®Ї°±Ііґµ¶·ё№є»јЅѕї";

bool inDeviceCodePage(uint32_t unit)
{
  if ((unit >= 0x01 && unit < 0x80) || (unit >= 0x0410 && unit <= 0x044F)) return true;
  for (const char16_t known : std::u16string_view(kCp1251Upper))
    if (known == unit) return true;
  return false;
}

// The characters of a host name as the file layer reads them: a UTF-8 sequence gives its
// value (above U+FFFF a white square), a byte that cannot begin one, a sequence cut short
// and a forbidden form give U+FFFD. The byte that cut a sequence starts the next character.
std::vector<uint32_t> hostUnits(std::string_view name)
{
  std::vector<uint32_t> units;
  size_t at = 0;
  while (at < name.size()) {
    const auto lead = static_cast<unsigned char>(name[at]);
    const size_t expected = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
    if (lead < 0x80 || expected == 0) {
      units.push_back(lead < 0x80 ? lead : 0xFFFD);
      ++at;
      continue;
    }
    uint32_t unit = lead & (0x3F >> expected);
    size_t read = 0;
    while (read < expected && at + 1 + read < name.size() &&
           isContinuation(static_cast<unsigned char>(name[at + 1 + read]))) {
      unit = (unit << 6) | (static_cast<unsigned char>(name[at + 1 + read]) & 0x3F);
      ++read;
    }
    if (read == expected) {
      const bool allowed = utf8_value_allowed(static_cast<unsigned>(expected), unit);
      units.push_back(!allowed ? 0xFFFD : unit > 0xFFFF ? 0x25A1 : unit);
      at += expected + 1;
    } else {
      units.push_back(0xFFFD);
      at += read + 1;
    }
  }
  return units;
}

// Whether the host `name` is the one a listing showed as `shown`: character for character
// without regard to case, where a '*' of `shown` stands for one character the device's code
// page lacks (or bytes that are no UTF-8 at all: a name copied from an old system).
bool matchesShown(std::string_view shown, std::string_view name)
{
  const std::vector<uint32_t> want = hostUnits(shown);
  const std::vector<uint32_t> have = hostUnits(name);
  if (want.size() != have.size()) return false;
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i] == '*' && (have[i] == '*' || !inDeviceCodePage(have[i]))) continue;
    if (devroot_fold_unit(static_cast<wchar_t>(want[i])) != devroot_fold_unit(static_cast<wchar_t>(have[i])))
      return false;
  }
  return true;
}

}  // namespace

wchar_t devroot_fold_unit(wchar_t unit)
{
  if (unit >= L'A' && unit <= L'Z') return unit + 0x20;
  if (unit >= 0x0410 && unit <= 0x042F) return unit + 0x20;
  if (unit >= 0x0400 && unit <= 0x040F) return unit + 0x50;
  if (unit == 0x0490) return 0x0491;
  return unit;
}

bool devroot_names_equal_nocase(std::string_view a, std::string_view b)
{
  // Every letter that folds keeps its UTF-8 length (ASCII one byte, Cyrillic two), so the
  // names are walked side by side and anything else must match byte for byte.
  if (a.size() != b.size()) return false;
  size_t i = 0;
  while (i < a.size()) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (i + 1 < a.size() && isTwoByteLead(x) && isTwoByteLead(y) &&
        isContinuation(static_cast<unsigned char>(a[i + 1])) &&
        isContinuation(static_cast<unsigned char>(b[i + 1]))) {
      const auto unitOf = [](unsigned char lead, char next) {
        return static_cast<wchar_t>(((lead & 0x1F) << 6) | (static_cast<unsigned char>(next) & 0x3F));
      };
      if (devroot_fold_unit(unitOf(x, a[i + 1])) != devroot_fold_unit(unitOf(y, b[i + 1]))) return false;
      i += 2;
      continue;
    }
    if (x < 0x80 && y < 0x80) {
      if (devroot_fold_unit(x) != devroot_fold_unit(y)) return false;
    } else if (x != y) {
      return false;
    }
    ++i;
  }
  return true;
}

bool devroot_find_name_nocase(int folderFd, std::string_view name, std::string& found)
{
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return false;
  DIR* folder = ::fdopendir(listFd);
  if (folder == nullptr) {
    ::close(listFd);
    return false;
  }
  bool any = false;
  bool anyShown = false;
  std::string shownAs;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view candidate(entry->d_name);
    if (devroot_names_equal_nocase(candidate, name)) {
      if (!any || candidate < found) found = candidate;
      any = true;
    } else if (!any && matchesShown(name, candidate)) {
      if (!anyShown || candidate < shownAs) shownAs = candidate;
      anyShown = true;
    }
  }
  ::closedir(folder);
  if (!any && anyShown) found = shownAs;
  return any || anyShown;
}

bool devroot_join_nocase(std::string_view devicePath, std::string& hostPath)
{
  std::string resolved;
  std::string joined;
  if (!devroot_resolve(devicePath, resolved) || !devroot_join(resolved, joined)) return false;
  if (resolved.empty() || resolved.front() != '/' || exists(joined)) {
    hostPath = joined;
    return true;
  }
  if (resolved.back() != '/' && resolveInExistingParent(joined, hostPath)) return true;
  hostPath = resolveBelowRoot(componentsOf(resolved), resolved.back() == '/');
  return true;
}

std::string devroot_host_path_nocase(std::string_view devicePath)
{
  std::string hostPath;
  return devroot_join_nocase(devicePath, hostPath) ? hostPath : std::string();
}
