#include "app/utils/lgk_info.h"

#include "app/text/IconvConverter.h"
#include "app/win32any/io_path.h"

#include <cstdio>
#include <fstream>

namespace {

constexpr char kCp866Marker[] = "#Bookvane OEM";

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
  std::string line;
  while (std::getline(file, line)) {
    // The files are written on Windows; a text read there sees no carriage returns.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] != '#') continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) {
      if (line.compare(0, sizeof kCp866Marker - 1, kCp866Marker) == 0) cp866 = true;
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
  // caller's own values are never converted.
  if (titleFound) info.title = cp866 ? iconv_cp866_to_cp1251(title) : title;
  if (authorFound) info.author = cp866 ? iconv_cp866_to_cp1251(author) : author;
  return true;
}
