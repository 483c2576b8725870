// Feeds arbitrary bytes to the PLS reader. Broken invariants (a name on a local entry, a
// network entry without a name, a "stream" entry of known length) abort.
#include "internet/playlist/PlsParse.h"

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
  std::string error;
  if (!PlsParse(playlist, text, error)) return 0;
  for (const M3uRecord& entry : playlist.entries) {
    const bool network = compare_nocase_n(entry.url.c_str(), "http", 4) == 0;
    if (network == entry.name.empty()) std::abort();
    if (entry.type == "stream" && (!network || entry.duration >= 0)) std::abort();
    if (!network && (entry.duration != -1 || !entry.type.empty())) std::abort();
  }
  return 0;
}
