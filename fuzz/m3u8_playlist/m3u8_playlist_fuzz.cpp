// Feeds arbitrary bytes to the M3U8 media-playlist parser. A refused body or a segment URL that
// neither begins with "http" nor with the base URL aborts; so does a parse that differs when
// the body is parsed again into a used record.
#include "streaming/DownloadAndPlay/m3u8_playlist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <strings.h>
#include <string>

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
  HlsMediaPlaylist again;
  again.segmentUrls = {"left over"};
  if (HlsParseMediaPlaylist(body, base, again) != parsed || again.segmentUrls != playlist.segmentUrls ||
      again.mediaSequence != playlist.mediaSequence || again.targetDuration != playlist.targetDuration) {
    std::abort();
  }
  return 0;
}
