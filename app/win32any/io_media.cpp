#include "app/win32any/io_media.h"

#include "app/win32any/host_error.h"
#include "app/win32any/io_report.h"
#include "app/win32any/media_roots.h"
#include "app/win32any/win_find.h"
#include "platform/wince/lasterror.h"

#include <string>

namespace {

// The medium's folder: the path up to the first separator after the root's text, or the whole
// path. Roots match by prefix alone, so a folder named like a root with more letters is a
// medium folder of its own.
std::string mediumFolder(const std::string& path, size_t rootLength)
{
  const std::string rest = path.substr(rootLength);
  const size_t separator = rest.find('/');
  if (separator == std::string::npos) return path;
  return path.substr(0, rootLength + separator);
}

}  // namespace

bool io_media_missing(const char* path, int reportMode)
{
  media_roots_build_if_empty();
  // Device paths come with either separator (book lists give "\External Card\..."); the
  // table's roots are written with "/".
  std::string devicePath(path);
  for (char& c : devicePath) {
    if (c == '\\') c = '/';
  }
  const std::vector<std::string> roots = media_roots();
  const std::string* root = nullptr;
  for (const std::string& candidate : roots) {
    if (devicePath.compare(0, candidate.size(), candidate) == 0) {
      root = &candidate;
      break;
    }
  }
  if (root == nullptr) return true;
  const std::string folder = mediumFolder(devicePath, root->size());
  if (folder.size() >= 260) return true;

  const cLastErrorKeeper keeper;
  FindFileData entry {};
  const HANDLE search = win_find_first_file_a((folder + "/*.*").c_str(), &entry);
  bool missing = false;
  if (search != INVALID_HANDLE_VALUE) {
    win_find_close(search);
  } else if (GetLastError() == ERROR_PATH_NOT_FOUND) {
    io_say_error(eIoNoExternalCard, reportMode);
    missing = true;
  }
  return missing;
}
