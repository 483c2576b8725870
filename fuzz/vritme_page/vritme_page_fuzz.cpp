// Feeds arbitrary bytes to the search page scraper. An address that does not stay on the site
// as one escaped play value aborts.
#include "online/music/vritme_music.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string prefix = "https://site.example/audio.php?play=";
  std::vector<VritmeTrack> list;
  VritmeParsePage(list, text, "https://site.example");
  for (const VritmeTrack& track : list) {
    if (track.address.compare(0, prefix.size(), prefix) != 0) std::abort();
    if (track.address.find_first_of("&#? /", prefix.size()) != std::string::npos) std::abort();
  }
  return 0;
}
