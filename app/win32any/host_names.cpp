#include "app/win32any/host_names.h"

#include "app/text/codepage.h"
#include "app/text/utf8_coder.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr wchar_t kUnreadable = 0xFFFD;

// Host names are bytes; a sequence that is not UTF-8 becomes one unreadable character
// instead of ending the name.
std::wstring wideOfHostName(std::string_view name)
{
  std::wstring wide;
  size_t pos = 0;
  while (pos < name.size()) {
    const Utf8Step step = utf8_decode_step(name, pos);
    if (step.kind == eUtf8End) break;
    if (step.kind == eUtf8BadLead) {
      wide.push_back(kUnreadable);
      pos += 1;
      continue;
    }
    wide.push_back(step.kind == eUtf8Char ? step.unit : kUnreadable);
    pos = step.next > pos ? step.next : pos + 1;
  }
  return wide;
}

// One case for the letters the device's file system folds: ASCII, the Russian alphabet and
// the other Cyrillic letters of Windows-1251 (Ё, Ђ, Є, Ї ...).
wchar_t foldUnit(wchar_t unit)
{
  if (unit >= L'A' && unit <= L'Z') return unit + 0x20;
  if (unit >= 0x0410 && unit <= 0x042F) return unit + 0x20;
  if (unit >= 0x0400 && unit <= 0x040F) return unit + 0x50;
  if (unit == 0x0490) return 0x0491;
  return unit;
}

bool matchFrom(const std::wstring& pattern, size_t p, const std::wstring& name, size_t n)
{
  while (p < pattern.size()) {
    if (pattern[p] == L'*') {
      for (size_t rest = n; rest <= name.size(); ++rest) {
        if (matchFrom(pattern, p + 1, name, rest)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (pattern[p] != L'?' && foldUnit(pattern[p]) != foldUnit(name[n])) return false;
    ++p;
    ++n;
  }
  return n == name.size();
}

}  // namespace

bool io_host_name_to_cp1251(std::string_view hostName, std::string& name)
{
  const std::wstring wide = wideOfHostName(hostName);
  if (wide.size() > IO_MAX_NAME_UNITS) return false;
  name.clear();
  for (wchar_t unit : wide) {
    unsigned char byte = 0;
    name.push_back(cp1251_byte_of(unit, byte) && byte != 0 ? static_cast<char>(byte) : '*');
  }
  return true;
}

bool io_names_equal_nocase(std::string_view a, std::string_view b)
{
  const auto ascii = [](std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  };
  if (ascii(a) && ascii(b)) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return foldUnit(static_cast<unsigned char>(x)) == foldUnit(static_cast<unsigned char>(y));
           });
  }
  const std::wstring wideA = wideOfHostName(a);
  const std::wstring wideB = wideOfHostName(b);
  if (wideA.size() != wideB.size()) return false;
  for (size_t i = 0; i < wideA.size(); ++i) {
    if (foldUnit(wideA[i]) != foldUnit(wideB[i])) return false;
  }
  return true;
}

bool io_name_matches(std::string_view pattern, std::string_view name)
{
  if (pattern == "*.*" || pattern == "*") return true;
  return matchFrom(wideOfHostName(pattern), 0, wideOfHostName(name), 0);
}

bool io_find_name_nocase(int folderFd, std::string_view name, std::string& found)
{
  // Folding keeps every letter's UTF-8 length, so only names of the same length are compared.
  const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return false;
  DIR* folder = ::fdopendir(listFd);
  if (folder == nullptr) {
    ::close(listFd);
    return false;
  }
  bool any = false;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view candidate(entry->d_name);
    if (candidate.size() != name.size() || !io_names_equal_nocase(candidate, name)) continue;
    if (!any || candidate < found) found = candidate;
    any = true;
  }
  ::closedir(folder);
  return any;
}
