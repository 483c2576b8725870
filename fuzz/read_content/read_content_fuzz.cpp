// Writes arbitrary bytes to a playlist file, reads it, and imports it under each extension.
// Broken invariants (a failure without error text or with content, a text longer than the
// bytes can give, an import that reads other content than read_content) abort.
#include "internet/playlist/PlaylistParse.h"

#include "fuzz/fuzz_memory_root.h"
#include "testsupport/cTempDeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

cTempDeviceRoot& deviceRoot()
{
  static cFuzzMemoryRoot root;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  deviceRoot().writeFile("/Internal Card/raw.txt", bytes);
  std::string content;
  std::string error;
  const bool read = read_content(L"/Internal Card/raw.txt", content, error, nullptr, nullptr);
  if (!read && (error.empty() || !content.empty())) std::abort();
  // A UTF-16 unit gives at most three bytes, a single byte at most three too.
  if (content.size() > 3 * size) std::abort();

  for (const char* name : {"list.m3u", "list.M3U8", "list.pls", "list.opml"}) {
    const std::string path = std::string("/Internal Card/") + name;
    deviceRoot().writeFile(path, bytes);
    std::string imported;
    M3uPlaylist playlist;
    const bool parsed = PlaylistParse(nullptr, path.c_str(), imported, playlist, error, nullptr, nullptr, 0, 0,
                                      nullptr, nullptr, nullptr, 0);
    if (parsed && (!read || imported != content || playlist.guid.size() != 32)) std::abort();
  }
  return 0;
}
