#include "internet/playlist/M3uPlaylist.h"

#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/text/text_case.h"
#include "app/text/text_strings.h"
#include "app/utils/filename_speech.h"
#include "app/win32any/file_descriptor.h"
#include "app/win32any/io_errors.h"
#include "platform/wince/devices.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>
#include <string_view>

namespace {

// Of a larger playlist file only the first lines are read, so that memory stays bounded.
constexpr size_t kMaxPlaylistBytes = 1048576;
constexpr DWORD kReadChunk = 65536;

constexpr std::string_view kExtInf = "#EXTINF:";
constexpr std::string_view kStreamInf = "#EXT-X-STREAM-INF:";
constexpr std::string_view kPlaylistName = "#PLAYLIST:";

bool startsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

bool endsAttribute(char c) { return isBlank(c) || c == ','; }

bool isNetworkLocation(const std::string& url)
{
  return compare_nocase_n(url.c_str(), "http://", 7) == 0 || compare_nocase_n(url.c_str(), "https://", 8) == 0;
}

// The attribute reader; `bareWord` tells a word without "=" from a key with an empty value,
// which the callers must not confuse (tvg-id="" is common in radio lists).
int nextAttribute(const std::string& text, size_t& cursor, std::string& key, std::string& value, bool& bareWord)
{
  key.clear();
  value.clear();
  bareWord = false;
  const size_t size = text.size();
  size_t pos = std::min(cursor, size);
  while (pos < size && isBlank(text[pos])) ++pos;
  cursor = pos;
  if (pos == size) return 0;

  while (pos < size && text[pos] != '=') {
    const char c = text[pos];
    if (endsAttribute(c)) {
      cursor = pos + 1;
      bareWord = true;
      return 1;
    }
    if (c == '"') {
      cursor = pos;
      return -1;
    }
    key += c;
    ++pos;
  }
  if (pos == size) {
    // A word that ends the line still counts: one-word titles and "#EXTINF:-1" rely on it.
    cursor = size;
    bareWord = true;
    return 1;
  }

  ++pos;
  while (pos < size && isBlank(text[pos])) ++pos;
  if (pos == size) {
    cursor = size;
    return -3;
  }
  if (text[pos] == '"') {
    const size_t close = text.find('"', pos + 1);
    const size_t end = close == std::string::npos ? size : close;
    value = text.substr(pos + 1, end - pos - 1);
    cursor = close == std::string::npos ? size : close + 1;
    return 1;
  }
  while (pos < size && !endsAttribute(text[pos])) {
    if (text[pos] == '"') {
      cursor = pos;
      return -4;
    }
    value += text[pos];
    ++pos;
  }
  cursor = pos < size ? pos + 1 : size;
  return 1;
}

// Durations that cannot be stored or turned into milliseconds (nan, inf) do not read.
bool readsAsFloat(const std::string& word, float& number)
{
  const char* end = word.data() + word.size();
  const auto [stop, error] = std::from_chars(word.data(), end, number);
  return error == std::errc() && stop == end && std::isfinite(number);
}

// Fills the entry from an #EXTINF line; false when it has no duration.
bool readExtInf(const std::string& tagLine, M3uRecord& entry)
{
  const std::string attributes = tagLine.substr(kExtInf.size());
  size_t cursor = 0;
  std::string key;
  std::string value;
  bool bareWord = false;
  if (nextAttribute(attributes, cursor, key, value, bareWord) != 1 || !bareWord) return false;
  if (!readsAsFloat(key, entry.duration)) return false;

  while (nextAttribute(attributes, cursor, key, value, bareWord) == 1) {
    if (bareWord) {
      // A lone separator (the comma after a quoted value) is no title.
      if (key.empty()) continue;
      const std::string rest = attributes.substr(cursor);
      entry.name = rest.empty() ? key : key + " " + rest;
      trim_right_ws(entry.name);
      return true;
    }
    if (key == "tvg-name") {
      entry.name = value;
      entry.alternateName = value;
    }
  }
  return true;
}

// Reads an #EXT-X-STREAM-INF line, whose only attribute of use is the list's title.
void readStreamInf(const std::string& tagLine, M3uPlaylist& playlist)
{
  const std::string attributes = tagLine.substr(kStreamInf.size());
  size_t cursor = 0;
  std::string key;
  std::string value;
  bool bareWord = false;
  while (nextAttribute(attributes, cursor, key, value, bareWord) == 1) {
    if (!bareWord && equals_nocase(key, "Title")) playlist.name = value;
  }
}

// Whether a location line would leave the list's folder: an absolute path, a drive, or a
// ".." step.
bool leavesFolder(const std::string& line)
{
  if (line[0] == '/' || line[0] == '\\') return true;
  if (line.size() >= 2 && line[1] == ':' &&
      ((line[0] >= 'A' && line[0] <= 'Z') || (line[0] >= 'a' && line[0] <= 'z'))) {
    return true;
  }
  size_t start = 0;
  while (start <= line.size()) {
    const size_t end = line.find_first_of("/\\", start);
    const size_t stop = end == std::string::npos ? line.size() : end;
    if (line.compare(start, stop - start, "..") == 0) return true;
    start = stop + 1;
  }
  return false;
}

std::string joinToFolder(const std::string& folder, const std::string& line)
{
  const char last = folder.back();
  return last == '/' || last == '\\' ? folder + line : folder + "\\" + line;
}

std::string nameFromUrl(const std::string& url)
{
  size_t cut = url.rfind('/');
  if (cut == std::string::npos) cut = url.rfind(':');
  const std::string fileName = cut == std::string::npos ? url : url.substr(cut + 1);
  return cp1251_to_utf8_str(filename_to_speech_str(speakable_name_cp1251(fileName)));
}

bool acceptModeAllows(int acceptMode, bool local)
{
  switch (acceptMode) {
    case eM3uAcceptLocal: return local;
    case eM3uAcceptNetwork: return !local;
    case eM3uAcceptAll: return true;
    default: return false;
  }
}

// Reads the file, at most its first kMaxPlaylistBytes: of a longer one the lines that end
// within them, `cut` set. Failures to open or read have been spoken and logged by the file
// layer.
bool readPlaylistFile(const char* path, std::string& bytes, bool& cut)
{
  cut = false;
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path, OPEN_EXISTING, eIoReportAll) != 1) return false;
  int status = 1;
  std::string chunk(kReadChunk, '\0');
  while (bytes.size() <= kMaxPlaylistBytes) {
    DWORD count = 0;
    status = f_read(file, chunk.data(), kReadChunk, &count, eIoReportQuietNoData);
    bytes.append(chunk, 0, count);
    if (status != 1) break;
  }
  // A short read is the end of the file, not a failure.
  if (f_close_status(file, status == 0 ? 1 : status) != 1) return false;
  if (bytes.size() > kMaxPlaylistBytes) {
    // A list of a whole collection is still a list: its head is read, as a player offers it.
    const size_t lineEnd = bytes.rfind('\n', kMaxPlaylistBytes - 1);
    bytes.resize(lineEnd == std::string::npos ? 0 : lineEnd + 1);
    cut = true;
  }
  return true;
}

}  // namespace

int m3uNextAttribute(const std::string& text, size_t& cursor, std::string& key, std::string& value)
{
  bool bareWord = false;
  return nextAttribute(text, cursor, key, value, bareWord);
}

void m3uParseGroup(M3uPlaylist& playlist, const std::vector<std::string>& group, const char* baseFolder,
                   int acceptMode)
{
  if (group.empty()) return;
  M3uRecord entry;
  const std::string& tagLine = group.front();
  if (startsWith(tagLine, kExtInf)) {
    entry.type = "stream";
    if (!readExtInf(tagLine, entry)) return;
  } else if (startsWith(tagLine, kStreamInf)) {
    entry.type = "hls";
    readStreamInf(tagLine, playlist);
  } else {
    // The lines before the first tag describe no entry.
    return;
  }

  const bool hasFolder = baseFolder != nullptr && *baseFolder != '\0';
  bool located = false;
  for (size_t i = 1; i < group.size(); ++i) {
    std::string line = group[i];
    trim_ws(line);
    // Blank lines are common between entries and are no second location.
    if (line.empty() || line[0] == '#') continue;
    // Two locations leave it unclear which one the tag describes.
    if (located) return;
    located = true;
    // A URL is no path below the folder; joining it would only make a file name that
    // does not exist.
    if (!hasFolder || isNetworkLocation(line)) {
      entry.url = line;
    } else if (leavesFolder(line)) {
      return;
    } else {
      entry.url = joinToFolder(baseFolder, line);
    }
  }
  if (!located) return;

  const bool local = !isNetworkLocation(entry.url);
  entry.local = local ? 1 : 0;
  if (entry.name.empty()) entry.name = nameFromUrl(entry.url);
  if (acceptModeAllows(acceptMode, local)) playlist.entries.push_back(std::move(entry));
}

bool M3uPlaylist::parse(M3uPlaylist& playlist, std::istream& text, int, const char* baseFolder, int acceptMode)
{
  std::string line;
  if (!std::getline(text, line) || !startsWith(line, "#EXTM3U")) return false;
  playlist.type = "m3u";

  std::vector<std::string> group;
  while (std::getline(text, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (startsWith(line, kPlaylistName)) {
      if (playlist.name.empty()) playlist.name = line.substr(kPlaylistName.size());
      continue;
    }
    if (startsWith(line, kExtInf) || startsWith(line, kStreamInf)) {
      m3uParseGroup(playlist, group, baseFolder, acceptMode);
      group.clear();
    }
    group.push_back(std::move(line));
  }
  m3uParseGroup(playlist, group, baseFolder, acceptMode);
  return true;
}

bool M3uPlaylist::load(M3uPlaylist& playlist, const char* path, int ignored, const char* baseFolder, int acceptMode,
                       int)
{
  if (path == nullptr) return false;
  std::string bytes;
  bool cut = false;
  if (!readPlaylistFile(path, bytes, cut)) return false;

  std::istringstream lines(bytes);
  std::string copy;
  copy.reserve(bytes.size() + 1);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    copy += line;
    copy += '\n';
  }
  std::istringstream text(std::move(copy));
  const bool parsed = parse(playlist, text, ignored, baseFolder, acceptMode);
  if (cut) {
    sdlog_warning("M3uPlaylist::load: %s: the playlist is larger than %zu bytes, its first %zu entries are read", path,
                  kMaxPlaylistBytes, playlist.entries.size());
  }
  return parsed;
}
