#include "books/bookfiles/book_m3u.h"

#include "app/text/text_paths.h"
#include "app/win32any/file_io_str.h"
#include "internet/playlist/M3uPlaylist.h"

#include <cmath>
#include <cstdint>
#include <sstream>

namespace {

// Milliseconds of an entry's duration in seconds, rounded. "#EXTINF:-1" (length unknown) and
// lengths beyond what the fragment record holds are left unknown, to be learned when played.
int32_t durationMs(float seconds)
{
  const double ms = std::round(static_cast<double>(seconds) * 1000.0);
  if (!(ms > 0) || ms > INT32_MAX) return 0;
  return static_cast<int32_t>(ms);
}

}  // namespace

int parseBookContentM3u(const std::string& baseFolder, std::string_view text, std::vector<BookFragment>& fragments)
{
  fragments.clear();
  M3uPlaylist playlist;
  std::istringstream stream{std::string(text)};
  if (!M3uPlaylist::parse(playlist, stream, 0, baseFolder.c_str(), eM3uAcceptLocal)) return 0;
  int result = 1;
  for (const M3uRecord& entry : playlist.entries) {
    const std::string path = slashes_to_backslashes(entry.url);
    uint32_t size = 0;
    result = get_file_size(path, &size);
    if (result < 1) break;
    fragments.push_back({path, size, durationMs(entry.duration)});
  }
  return result;
}
