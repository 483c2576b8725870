// The M3U8 media playlist of a live HLS stream: the few tags the live reader needs and the
// segment URLs in playlist order.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct HlsMediaPlaylist {
  int version = 0;
  uint64_t mediaSequence = 0;  // of the first segment; any value up to 2^64-1
  int discontinuitySequence = 0;
  int targetDuration = -1;  // seconds; -1 when the playlist gives none
  std::vector<std::string> segmentUrls;
};

// Fills `playlist` from a media-playlist body. Lines end at a line feed and nothing is trimmed:
// a first line other than exactly "#EXTM3U" (a carriage return included) is refused, as is a
// numeric tag without a number. A segment line not beginning with "http" is joined to
// `baseUrl` with "/". "#EXT-X-ENDLIST" ends parsing with success. A media sequence that is
// negative or beyond 2^64-1 is refused.
bool HlsParseMediaPlaylist(std::string_view body, const std::string& baseUrl, HlsMediaPlaylist& playlist);
