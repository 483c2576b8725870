#include "sound/bassio/bass_playlist.h"

#include "app/text/cp1251_convert.h"
#include "platform/encdetect/encoding_detect.h"
#include "app/text/text_case.h"
#include "internet/playlist/M3uPlaylist.h"
#include "storage/win32any/path_utils.h"

bool bass_is_playlist_path(const std::string& path1251)
{
  const std::string extension = path_extension(path1251);
  return equals_nocase(extension, "M3U") || equals_nocase(extension, "M3U8");
}

std::string bass_playlist_first_location(const std::string& path1251)
{
  const std::string folder = path_parent(path1251);
  M3uPlaylist playlist;
  if (!M3uPlaylist::load(playlist, path1251.c_str(), 0, folder.c_str(), eM3uAcceptAll, 0)) return {};
  if (playlist.entries.empty()) return {};
  const M3uRecord& first = playlist.entries.front();
  if (!first.local) return first.url;
  // The folder part is a device path already; the entry itself is written as the list was,
  // and lists made on computers are mostly UTF-8.
  const size_t cut = first.url.size() > folder.size() ? folder.size() + 1 : 0;
  const std::string entry = first.url.substr(cut);
  const bool utf8 = utf8_cyrillic_score(entry.data(), entry.size()) > 0;
  return first.url.substr(0, cut) + (utf8 ? utf8_to_cp1251_str(entry) : entry);
}
