/*
 * Turns the bytes of a stored name into wide text, then strips or judges the parts of a path that
 * lead elsewhere. Decoding tries strict UTF-8 first and falls back to a code page on the whole
 * name, not byte by byte. Cleaning rewrites a name, while the folder and target checks only answer
 * yes or no. They keep no state between calls and rely on one separator test, so both slashes
 * count alike.
 */
#include "app/zip/zip_names.h"

#include "app/text/cu_convert.h"
#include "app/text/utf8_coder.h"

#include <array>

namespace {

constexpr wchar_t kReplacement = 0xFFFD;
constexpr wchar_t kWhiteSquare = 0x25A1;

// One character of strict UTF-8 at `pos`; false for a sequence that is cut short, overlong or
// a surrogate, so that no byte stands for another character than it says.
bool decodeStrict(std::string_view text, size_t& pos, wchar_t& unit)
{
  const unsigned char lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    unit = lead;
    ++pos;
    return true;
  }
  unsigned continuations = 0;
  unsigned long value = 0;
  if (!utf8_lead(lead, continuations, value)) return false;
  // The last continuation byte sits at pos + continuations, so this keeps the loop below inside
  // the text.
  if (pos + continuations >= text.size()) return false;
  for (unsigned i = 1; i <= continuations; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[pos + i]);
    if ((c & 0xC0) != 0x80) return false;
    value = (value << 6) | (c & 0x3F);
  }
  // Indexed by the number of continuation bytes: the least value that needs that many. E0 80 AF
  // carries 0x2F, below the 0x800 for two, so an overlong slash is refused.
  static constexpr std::array<unsigned long, 4> kLeast = {0, 0x80, 0x800, 0x10000};
  if (value < kLeast[continuations] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return false;
  }
  // Texts stay in the Basic Multilingual Plane.
  unit = value > 0xFFFF ? kWhiteSquare : static_cast<wchar_t>(value);
  pos += continuations + 1;
  return true;
}

// The UTF-8 reading of a name; `clean` tells whether every byte decoded.
std::wstring decodeUtf8(std::string_view text, bool& clean)
{
  std::wstring out;
  clean = true;
  size_t pos = 0;
  while (pos < text.size()) {
    wchar_t unit = 0;
    if (decodeStrict(text, pos, unit)) {
      out += unit;
    } else {
      clean = false;
      out += kReplacement;
      // A failed decode leaves pos where it was, so stepping one byte guarantees progress and lets
      // a valid character right after a bad byte still be read.
      ++pos;
    }
  }
  return out;
}

// The position after the first climbing pattern ("\..\", "\../", "/../", "/..\"), or npos.
size_t afterClimb(const std::wstring& name)
{
  for (size_t i = 0; i + 4 <= name.size(); ++i) {
    if (zip_is_separator(name[i]) && name[i + 1] == L'.' && name[i + 2] == L'.' &&
        zip_is_separator(name[i + 3])) {
      return i + 4;
    }
  }
  return std::wstring::npos;
}

}  // namespace

std::wstring zip_decode_name(std::string_view stored, bool utf8Flagged, size_t maxUnits)
{
  stored = stored.substr(0, stored.find('\0'));
  bool clean = true;
  std::wstring name = decodeUtf8(stored, clean);
  // The fallback starts again from the stored bytes, since the first reading has already lost the
  // bad ones to replacements. A flagged name keeps its replacements.
  if (!clean && !utf8Flagged) name = cu_codepage_to_unicode(CP_CP866, stored);
  if (name.size() > maxUnits) name.resize(maxUnits);
  return name;
}

std::wstring zip_clean_name(std::wstring name)
{
  // One removal can expose another prefix, hence the repeat; each pass that changes something
  // shortens the name, so it ends. "C:\a\..\b" loses "C:", then "\", then "a\..\", leaving "b".
  for (bool changed = true; changed;) {
    changed = false;
    if (name.size() >= 2 && name[1] == L':') {
      name.erase(0, 2);
      changed = true;
    }
    if (!name.empty() && zip_is_separator(name[0])) {
      name.erase(0, 1);
      changed = true;
    }
    const size_t after = afterClimb(name);
    if (after != std::wstring::npos) {
      name.erase(0, after);
      changed = true;
    }
  }
  return name;
}

bool zip_name_is_folder(std::wstring_view name)
{
  return !name.empty() && zip_is_separator(name.back());
}

bool zip_target_absolute(std::wstring_view target)
{
  return (!target.empty() && zip_is_separator(target[0])) || (target.size() >= 2 && target[1] == L':');
}

bool zip_target_confined(std::wstring_view target)
{
  size_t start = 0;
  while (start <= target.size()) {
    size_t end = start;
    while (end < target.size() && !zip_is_separator(target[end])) ++end;
    // Whole parts are compared, so "..." and "a.." pass.
    if (target.substr(start, end - start) == L"..") return false;
    start = end + 1;
  }
  return true;
}

bool zip_is_separator(wchar_t c)
{
  return c == L'/' || c == L'\\';
}
