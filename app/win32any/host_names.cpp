/*
 * Converts host file names to Windows-1251 and matches them against wildcard patterns, decoding
 * the bytes to wide characters first. Case-blind comparison and lookup in a folder go to the
 * devroot helpers.
 */
#include "app/win32any/host_names.h"

#include "app/text/codepage.h"
#include "app/text/utf8_coder.h"
#include "platform/devroot/devroot_nocase.h"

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
    // Moves on by at least one byte, so a step that reports no progress cannot loop forever.
    pos = step.next > pos ? step.next : pos + 1;
  }
  return wide;
}

bool matchFrom(const std::wstring& pattern, size_t p, const std::wstring& name, size_t n)
{
  while (p < pattern.size()) {
    if (pattern[p] == L'*') {
      // The star first takes nothing, then one character more each time. "a*.txt" on "ab.txt"
      // fails with an empty star and matches once it takes "b". The range includes the name's end,
      // so a final star can match nothing.
      for (size_t rest = n; rest <= name.size(); ++rest) {
        if (matchFrom(pattern, p + 1, name, rest)) return true;
      }
      return false;
    }
    if (n == name.size()) return false;
    if (pattern[p] != L'?' && devroot_fold_unit(pattern[p]) != devroot_fold_unit(name[n])) return false;
    ++p;
    ++n;
  }
  return n == name.size();
}

}  // namespace

bool io_host_name_to_cp1251(std::string_view hostName, std::string& name)
{
  const std::wstring wide = wideOfHostName(hostName);
  // Tested before the output is cleared, so a name that is too long leaves it unchanged.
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
  return devroot_names_equal_nocase(a, b);
}

bool io_name_matches(std::string_view pattern, std::string_view name)
{
  // "*.*" also matches names without a dot, which the general matcher would refuse.
  if (pattern == "*.*" || pattern == "*") return true;
  return matchFrom(wideOfHostName(pattern), 0, wideOfHostName(name), 0);
}

bool io_find_name_nocase(int folderFd, std::string_view name, std::string& found)
{
  return devroot_find_name_nocase(folderFd, name, found);
}
