#include "streaming/DownloadAndPlay/m3u8_playlist.h"

#include <strings.h>

#include <cstdio>

namespace {

// "%d" after the tag name: leading white space allowed, at least one digit required.
bool readTagNumber(std::string_view rest, int& value)
{
  const std::string text(rest);
  return std::sscanf(text.c_str(), "%d", &value) == 1;
}

// An unsigned decimal number after the tag name, leading white space allowed, like the other
// tags; a sign or a value beyond 64 bits is refused.
bool readTagSequence(std::string_view rest, uint64_t& value)
{
  size_t at = rest.find_first_not_of(" \t\r\n\f\v");
  if (at == std::string_view::npos || rest[at] < '0' || rest[at] > '9') return false;
  value = 0;
  for (; at < rest.size() && rest[at] >= '0' && rest[at] <= '9'; ++at) {
    const unsigned digit = static_cast<unsigned>(rest[at] - '0');
    if (value > (UINT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
  }
  return true;
}

bool startsWith(std::string_view text, std::string_view prefix)
{
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

bool HlsParseMediaPlaylist(std::string_view body, const std::string& baseUrl, HlsMediaPlaylist& playlist)
{
  playlist = HlsMediaPlaylist{};
  size_t at = 0;
  bool first = true;
  while (at < body.size()) {
    size_t end = body.find('\n', at);
    if (end == std::string_view::npos) end = body.size();
    const std::string_view line = body.substr(at, end - at);
    at = end + 1;
    if (first) {
      // A carriage return after the tag is not trimmed: such a body is refused.
      if (line != "#EXTM3U") return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    if (line[0] != '#') {
      if (line.size() >= 4 && strncasecmp(line.data(), "http", 4) == 0) {
        playlist.segmentUrls.emplace_back(line);
      } else {
        playlist.segmentUrls.push_back(baseUrl + "/" + std::string(line));
      }
      continue;
    }
    if (!startsWith(line, "#EXT")) continue;
    const std::string_view tag = line.substr(4);
    if (startsWith(tag, "-X-ENDLIST")) return true;
    struct sNumericTag {
      std::string_view name;
      int HlsMediaPlaylist::*field;
    };
    static const sNumericTag kNumeric[] = {
        {"-X-VERSION:", &HlsMediaPlaylist::version},
        {"-X-TARGETDURATION:", &HlsMediaPlaylist::targetDuration},
        {"-X-DISCONTINUITY-SEQUENCE:", &HlsMediaPlaylist::discontinuitySequence},
    };
    static constexpr std::string_view kSequence = "-X-MEDIA-SEQUENCE:";
    if (startsWith(tag, kSequence)) {
      if (!readTagSequence(tag.substr(kSequence.size()), playlist.mediaSequence)) return false;
      continue;
    }
    for (const sNumericTag& numeric : kNumeric) {
      if (startsWith(tag, numeric.name)) {
        if (!readTagNumber(tag.substr(numeric.name.size()), playlist.*numeric.field)) return false;
        break;
      }
    }
    // "-X-ALLOW-CACHE:", segment information and every other tag: nothing the reader needs.
  }
  // No first line at all is refused like a wrong one.
  return !first;
}
