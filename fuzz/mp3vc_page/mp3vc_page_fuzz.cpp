// Feeds arbitrary bytes to the result page scraper and the origin check. An oid that is not
// all digits, a name without its " - ", tracks from a page without "var oid = ", or an origin
// accepted with a path, user or query aborts.
#include "online/music/mp3vc_music.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<Mp3VcTrack> list;
  Mp3VcParsePage(list, text);
  if (!list.empty() && text.find("var oid = ") == std::string::npos) std::abort();
  for (const Mp3VcTrack& track : list) {
    for (const char c : track.oid)
      if (!std::isdigit(static_cast<unsigned char>(c))) std::abort();
    if (track.name.find(" - ") == std::string::npos || !track.artist.empty()) std::abort();
  }
  if (isHttpOrigin(text)) {
    const size_t start = text.find("://") + 3;
    if (text.find_first_of("/?#@ \r\n", start) != std::string::npos) std::abort();
  }
  return 0;
}
