#include "internet/playlist/PlsParse.h"

#include "app/text/text_case.h"
#include "app/text/text_strings.h"

// The text is taken as it stands (UTF-8 after read_content); no converter is needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <charconv>
#include <cmath>
#include <iterator>
#include <list>

namespace {

constexpr const char* kSection = "playlist";
constexpr const char* kUntitled = "Без названия ";

// The number after "File": digits only, so that "FileX" or "File1a" make no entry.
bool fileNumber(const char* key, unsigned& number)
{
  if (compare_nocase_n(key, "File", 4) != 0) return false;
  const std::string_view digits(key + 4);
  if (digits.empty()) return false;
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  return error == std::errc() && stop == digits.data() + digits.size();
}

// Durations that cannot be stored or turned into milliseconds (nan, inf) do not read.
float readLength(std::string text)
{
  trim_ws(text);
  float length = -1;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, length);
  if (text.empty() || error != std::errc() || stop != end || !std::isfinite(length)) return -1;
  return length;
}

}  // namespace

bool PlsParse(M3uPlaylist& playlist, std::istream& text, std::string& errorText)
{
  const std::string bytes{std::istreambuf_iterator<char>(text), std::istreambuf_iterator<char>()};
  CSimpleIniA ini;
  if (ini.LoadData(bytes.data(), bytes.size()) < 0) {
    errorText = "Ошибка разбора плейлиста PLS";
    return false;
  }

  // The ini reader keeps keys sorted by name without regard to case: File10 before File2.
  // Players show PLS entries in that order, and so does the device.
  std::list<CSimpleIniA::Entry> keys;
  ini.GetAllKeys(kSection, keys);
  for (const CSimpleIniA::Entry& key : keys) {
    unsigned number = 0;
    if (!fileNumber(key.pItem, number)) continue;
    M3uRecord entry;
    entry.url = ini.GetValue(kSection, key.pItem, "");
    trim_ws(entry.url);
    if (compare_nocase_n(entry.url.c_str(), "http", 4) == 0) {
      const std::string suffix = std::to_string(number);
      entry.duration = readLength(ini.GetValue(kSection, ("Length" + suffix).c_str(), "-1"));
      if (entry.duration < 0) entry.type = "stream";
      entry.name = ini.GetValue(kSection, ("Title" + suffix).c_str(), "");
      if (entry.name.empty()) entry.name = kUntitled;
    }
    const bool network = compare_nocase_n(entry.url.c_str(), "http://", 7) == 0 ||
                         compare_nocase_n(entry.url.c_str(), "https://", 8) == 0;
    entry.local = network ? 0 : 1;
    playlist.entries.push_back(std::move(entry));
  }
  return true;
}
