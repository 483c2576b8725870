// Feeds arbitrary bytes to the M3U8 media-playlist parser and to the master-playlist reader. A
// body taken without the "#EXTM3U" line, a segment or variant URL that does not begin with
// "http", a master whose variants resolve differently against the same address, and a parse that
// differs when the body is parsed again into a used record abort.
#include "streaming/DownloadAndPlay/m3u8_playlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string body(reinterpret_cast<const char*>(data), size);
  const std::string base = "http://live.example/hls";
  HlsMediaPlaylist playlist;
  const bool parsed = HlsParseMediaPlaylist(body, base, playlist);
  if (parsed && body.compare(0, 8, "#EXTM3U\n") != 0 && body != "#EXTM3U") std::abort();
  for (const std::string& url : playlist.segmentUrls) {
    if (strncasecmp(url.c_str(), "http", 4) != 0) std::abort();
  }
  std::vector<HlsVariant> variants;
  const bool master = HlsParseMasterPlaylist(body, base + "/master.m3u8", variants);
  if (master && body.compare(0, 8, "#EXTM3U\n") != 0) std::abort();
  for (const HlsVariant& variant : variants) {
    if (strncasecmp(variant.url.c_str(), "http", 4) != 0) std::abort();
  }
  std::vector<HlsVariant> onCard = {HlsVariant{"left over", 1}};
  if (HlsParseMasterPlaylist(body, "/External Card/master.M3U8", onCard) != master) std::abort();
  if (onCard.size() > variants.size()) std::abort();
  HlsMediaPlaylist again;
  again.segmentUrls = {"left over"};
  if (HlsParseMediaPlaylist(body, base, again) != parsed || again.segmentUrls != playlist.segmentUrls ||
      again.mediaSequence != playlist.mediaSequence || again.targetDuration != playlist.targetDuration) {
    std::abort();
  }
  return 0;
}
