#include "internet/webhelpers/station_playlist.h"

#include "app/text/text_case.h"
#include "internet/playlist/M3uPlaylist.h"
#include "internet/playlist/PlsParse.h"
#include "internet/webhelpers/web_strings.h"

#include <sstream>
#include <string>

namespace {

constexpr const char* kPlsTypes[] = {"audio/x-scpls", "audio/scpls", "application/pls+xml", "application/pls"};
constexpr const char* kM3uTypes[] = {"audio/x-mpegurl", "audio/mpegurl", "application/x-mpegurl",
                                     "application/vnd.apple.mpegurl", "application/mpegurl"};

// The media type alone: lower case, without parameters and blanks.
std::string mediaType(const std::string& contentType)
{
  std::string type = trimString(contentType.substr(0, contentType.find(';')));
  for (char& c : type) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return type;
}

template <size_t N>
bool oneOf(const std::string& type, const char* const (&types)[N])
{
  for (const char* known : types) {
    if (type == known) return true;
  }
  return false;
}

// The text after a UTF-8 byte-order mark and leading blanks and line breaks.
std::string withoutLead(const std::string& text)
{
  size_t at = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\r' || text[at] == '\n')) ++at;
  return text.substr(at);
}

// Whether the bytes read as text: printable ASCII, blanks and line breaks, and whole UTF-8
// sequences (the last may be cut off). A stream joined at any byte of its audio, as old
// servers send it, does not.
bool isText(const std::string& bytes)
{
  size_t at = 0;
  while (at < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80) {
      if (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') return false;
      if (byte == 0x7F) return false;
      ++at;
      continue;
    }
    size_t length = 0;
    if (byte >= 0xC2 && byte <= 0xDF) length = 2;
    if (byte >= 0xE0 && byte <= 0xEF) length = 3;
    if (byte >= 0xF0 && byte <= 0xF4) length = 4;
    if (length == 0) return false;
    for (size_t i = 1; i < length; ++i) {
      if (at + i >= bytes.size()) return true;
      if ((static_cast<unsigned char>(bytes[at + i]) & 0xC0) != 0x80) return false;
    }
    at += length;
  }
  return true;
}

bool beginsNocase(const std::string& text, const char* prefix)
{
  return compare_nocase_n(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

// An HLS playlist: its tags say segments or variants, not stations.
bool isHls(const std::string& text)
{
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("#EXT-X-", 0) == 0) return true;
  }
  return false;
}

std::string firstPlsStream(const std::string& text)
{
  M3uPlaylist playlist;
  std::string error;
  std::istringstream stream(text);
  if (!PlsParse(playlist, stream, error)) return {};
  // In the reader's order File1 comes first whenever there is one (File10 before File2).
  for (const M3uRecord& entry : playlist.entries) {
    const std::string url = trimString(entry.url);
    if (isWebUrl(url)) return url;
  }
  return {};
}

std::string firstM3uStream(const std::string& text)
{
  M3uPlaylist playlist;
  std::istringstream stream(text);
  if (!M3uPlaylist::parse(playlist, stream, 0, nullptr, eM3uAcceptNetwork)) return {};
  for (const M3uRecord& entry : playlist.entries) {
    const std::string url = trimString(entry.url);
    if (isWebUrl(url)) return url;
  }
  return {};
}

// A list of addresses, one a line, with comment lines: the M3U of before its extended form.
std::string firstListedStream(const std::string& text)
{
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    line = trimString(line);
    if (line.empty() || line[0] == '#') continue;
    if (isWebUrl(line)) return line;
  }
  return {};
}

}  // namespace

bool stationAnswerIsPlaylist(const std::string& contentType, const std::string& head)
{
  const std::string type = mediaType(contentType);
  if (oneOf(type, kPlsTypes) || oneOf(type, kM3uTypes)) return true;
  const std::string text = withoutLead(head);
  // An M3U of any kind begins with "#" (its tags or comments); so may a stream joined in the
  // middle of its audio, which is no text.
  return beginsNocase(text, "[playlist]") || (text.rfind('#', 0) == 0 && isText(text)) || isWebUrl(text);
}

std::string stationPlaylistFirstStream(const std::string& body, const std::string& contentType)
{
  const std::string text = withoutLead(body);
  if (beginsNocase(text, "[playlist]") || oneOf(mediaType(contentType), kPlsTypes)) return firstPlsStream(text);
  if (isHls(text)) return {};
  if (text.rfind("#EXTM3U", 0) == 0) return firstM3uStream(text);
  return firstListedStream(text);
}
