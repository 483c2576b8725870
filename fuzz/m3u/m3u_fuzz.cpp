// Feeds arbitrary bytes to the M3U reader in every accept mode, with and without a base
// folder, and to the attribute reader over the first line's tag attributes. Broken
// invariants (an entry of a kind the mode refuses, a cursor that does not move) abort.
#include "internet/playlist/M3uPlaylist.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

bool isNetwork(const std::string& url)
{
  const std::string head = url.substr(0, 8);
  std::string lower;
  for (char c : head) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

void checkEntries(const M3uPlaylist& playlist, int mode, const char* folder)
{
  for (const M3uRecord& entry : playlist.entries) {
    const bool network = isNetwork(entry.url);
    if (entry.url.empty() || entry.local != (network ? 0 : 1)) std::abort();
    if ((mode == eM3uAcceptLocal && network) || (mode == eM3uAcceptNetwork && !network)) std::abort();
    if (folder != nullptr && !network && entry.url.rfind(folder, 0) != 0) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* folders[] = {nullptr, "/Internal Card/Books/Book"};
  for (const char* folder : folders) {
    for (int mode : {eM3uAcceptLocal, eM3uAcceptNetwork, eM3uAcceptAll}) {
      M3uPlaylist playlist;
      std::istringstream stream(text);
      M3uPlaylist::parse(playlist, stream, 0, folder, mode);
      checkEntries(playlist, mode, folder);
    }
  }

  const std::string firstLine = text.substr(0, text.find('\n'));
  const size_t colon = firstLine.find(':');
  size_t cursor = colon == std::string::npos ? 0 : colon + 1;
  std::string key;
  std::string value;
  // Each attribute moves the cursor forward and never past the end.
  size_t before = cursor;
  while (m3uNextAttribute(firstLine, cursor, key, value) == 1) {
    if (cursor <= before || cursor > firstLine.size()) std::abort();
    before = cursor;
  }
  return 0;
}
