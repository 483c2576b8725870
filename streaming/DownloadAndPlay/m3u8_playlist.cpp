#include "streaming/DownloadAndPlay/m3u8_playlist.h"

#include "internet/nodes/opds_link_types.h"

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

bool isHttpUrl(std::string_view url)
{
  return (url.size() >= 7 && strncasecmp(url.data(), "http://", 7) == 0) ||
         (url.size() >= 8 && strncasecmp(url.data(), "https://", 8) == 0);
}

// The lines of a body (ending at a line feed, nothing trimmed), the first one apart; false when
// the first is not exactly "#EXTM3U".
template <typename tLineFn>
bool forEachLineAfterHeader(std::string_view body, tLineFn onLine)
{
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
    if (!onLine(line)) break;
  }
  // No first line at all is refused like a wrong one.
  return !first;
}

// The BANDWIDTH attribute of a variant's tag; 0 when it has none or it is no number.
uint64_t bandwidthOf(std::string_view attributes)
{
  static constexpr std::string_view kName = "BANDWIDTH=";
  for (size_t at = attributes.find(kName); at != std::string_view::npos; at = attributes.find(kName, at + 1)) {
    // "AVERAGE-BANDWIDTH=" ends in the same name: only a whole attribute counts.
    if (at != 0 && attributes[at - 1] != ',') continue;
    uint64_t value = 0;
    if (!readTagSequence(attributes.substr(at + kName.size()), value)) return 0;
    return value;
  }
  return 0;
}

}  // namespace

bool HlsParseMediaPlaylist(std::string_view body, const std::string& baseUrl, HlsMediaPlaylist& playlist)
{
  playlist = HlsMediaPlaylist{};
  bool ok = true;
  const bool headed = forEachLineAfterHeader(body, [&](std::string_view line) {
    if (line.empty()) return true;
    if (line[0] != '#') {
      if (line.size() >= 4 && strncasecmp(line.data(), "http", 4) == 0) {
        playlist.segmentUrls.emplace_back(line);
      } else if (line[0] == '/') {
        // A path on the playlist's host: joined to the base it would name another path.
        std::string url = HlsResolveUrl(baseUrl + "/", line);
        if (!url.empty()) playlist.segmentUrls.push_back(std::move(url));
      } else {
        playlist.segmentUrls.push_back(baseUrl + "/" + std::string(line));
      }
      return true;
    }
    if (!startsWith(line, "#EXT")) return true;
    const std::string_view tag = line.substr(4);
    if (startsWith(tag, "-X-ENDLIST")) {
      playlist.endList = true;
      return false;
    }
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
      ok = readTagSequence(tag.substr(kSequence.size()), playlist.mediaSequence);
      return ok;
    }
    for (const sNumericTag& numeric : kNumeric) {
      if (startsWith(tag, numeric.name)) {
        ok = readTagNumber(tag.substr(numeric.name.size()), playlist.*numeric.field);
        return ok;
      }
    }
    // "-X-ALLOW-CACHE:", segment information and every other tag: nothing the reader needs.
    return true;
  });
  return headed && ok;
}

bool HlsParseMasterPlaylist(std::string_view body, const std::string& playlistUrl, std::vector<HlsVariant>& variants)
{
  variants.clear();
  static constexpr std::string_view kStreamInf = "#EXT-X-STREAM-INF:";
  bool master = false;
  bool awaitingAddress = false;
  uint64_t bandwidth = 0;
  const bool headed = forEachLineAfterHeader(body, [&](std::string_view line) {
    if (startsWith(line, kStreamInf)) {
      master = true;
      awaitingAddress = true;
      bandwidth = bandwidthOf(line.substr(kStreamInf.size()));
      return true;
    }
    if (line.empty() || line[0] == '#' || !awaitingAddress) return true;
    awaitingAddress = false;
    std::string url = HlsResolveUrl(playlistUrl, line);
    if (!url.empty()) variants.push_back(HlsVariant{std::move(url), bandwidth});
    return true;
  });
  return headed && master;
}

std::string HlsResolveUrl(const std::string& base, std::string_view reference)
{
  std::string resolved;
  if (isHttpUrl(reference)) {
    resolved = reference;
  } else if (isHttpUrl(base)) {
    resolved = resolveCatalogUrl(std::string(reference), base);
  }
  const size_t fragment = resolved.find('#');
  if (fragment != std::string::npos) resolved.resize(fragment);
  if (!isHttpUrl(resolved)) return std::string();
  return resolved;
}
