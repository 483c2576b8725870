#include "app/utils/lgk_info.h"

#include "app/text/IconvConverter.h"
#include "app/text/cp1251_convert.h"
#include "app/text/speakable_cp1251.h"
#include "app/win32any/io_path.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr char kCp866Marker[] = "#Bookvane OEM";
constexpr char kUtf8Marker[] = "#Bookvane UTF-8";

}  // namespace

bool get_lgk_info(const std::string& path, BookInfo& info)
{
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return false;
  std::ifstream file(hostPath);
  if (!file) return false;
  std::string title;
  std::string author;
  bool titleFound = false;
  bool authorFound = false;
  bool cp866 = false;
  bool utf8 = false;
  std::string line;
  while (std::getline(file, line)) {
    // The files are written on Windows; a text read there sees no carriage returns.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      if (line.compare(0, sizeof kCp866Marker - 1, kCp866Marker) == 0) cp866 = true;
      if (line.compare(0, sizeof kUtf8Marker - 1, kUtf8Marker) == 0) utf8 = true;
      continue;
    }
    const std::string key = line.substr(1, equals - 1);
    const std::string value = line.substr(equals + 1);
    std::printf("key=%s value=%s\n", key.c_str(), value.c_str());
    if (key == "Title") {
      title = value;
      titleFound = true;
    }
    if (key == "Author") {
      author = value;
      authorFound = true;
    }
  }
  // The marker may follow the values, so the code page is applied once the file is read; the
  // caller's own values are never converted. The program's own books and internet playlists
  // are UTF-8, which read as Windows-1251 would be spoken as garbage.
  const auto convert = [&](const std::string& value) {
    if (cp866) return iconv_cp866_to_cp1251(value);
    return utf8 ? speakable_name_cp1251(value) : value;
  };
  if (titleFound) info.title = convert(title);
  if (authorFound) info.author = convert(author);
  return true;
}
