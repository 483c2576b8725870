/*
 * Reads a host folder completely, then sorts the names, and returns false if any read fails.
 */
#include "app/win32any/host_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

bool io_list_host_folder(const std::string& hostFolder, std::vector<std::string>& names)
{
  names.clear();
  DIR* folder = ::opendir(hostFolder.c_str());
  if (folder == nullptr) return false;
  for (;;) {
    // readdir returns null both at the end and on an error; only an errno cleared beforehand tells
    // them apart.
    errno = 0;
    const dirent* entry = ::readdir(folder);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    names.emplace_back(entry->d_name);
  }
  // Saved because closedir may overwrite errno, which the caller is to receive.
  const int readError = errno;
  ::closedir(folder);
  if (readError != 0) {
    errno = readError;
    return false;
  }
  std::sort(names.begin(), names.end());
  return true;
}
