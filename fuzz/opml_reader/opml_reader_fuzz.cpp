// Feeds arbitrary bytes to the OPML reader. An entry that is no "rss" outline aborts.
#include "internet/playlist/OpmlParse.h"

#include "app/text/text_case.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  std::istringstream text(std::string(reinterpret_cast<const char*>(data), size));
  M3uPlaylist playlist;
  const bool parsed = OpmlParse(nullptr, playlist, text);
  if (!parsed && !playlist.entries.empty()) std::abort();
  for (const M3uRecord& entry : playlist.entries) {
    if (!equals_nocase(entry.type, "rss")) std::abort();
  }
  return 0;
}
