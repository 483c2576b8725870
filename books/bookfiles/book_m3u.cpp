#include "books/bookfiles/book_m3u.h"

#include "app/text/cp1251_convert.h"
#include "app/text/text_paths.h"
#include "app/text/utf8_coder.h"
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

// Whether the text holds UTF-8 beyond ASCII throughout: lists are written in either that or
// Windows-1251, whose Cyrillic letters are no valid UTF-8 sequence.
bool isUtf8BeyondAscii(std::string_view text)
{
  bool valid = true;
  bool beyondAscii = false;
  const size_t end = utf8_decode_each(text, [&](const Utf8Step& step) {
    if (step.kind != eUtf8Char) valid = false;
    if (step.unit > 0x7F) beyondAscii = true;
    return valid;
  });
  return valid && beyondAscii && end == text.size();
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

std::string m3uBookTitle(std::string_view text)
{
  M3uPlaylist playlist;
  std::istringstream stream{std::string(text)};
  if (!M3uPlaylist::parse(playlist, stream, 0, nullptr, eM3uAcceptLocal)) return {};
  std::string title = playlist.name;
  const size_t first = title.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  title = title.substr(first, title.find_last_not_of(" \t") - first + 1);
  return isUtf8BeyondAscii(title) ? utf8_to_cp1251_str(title) : title;
}
