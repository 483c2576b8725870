/*
 * Answers a find-first call with the single entry of an exact path or with the first of a folder's
 * matching names, and hands out the rest through a handle. A wildcard search lists and filters the
 * folder once, at its start, and keeps only the names; attributes, times and size are read when a
 * name's turn comes. The handle owns the search, which holds the position in that list and the
 * folder's descriptor.
 */
#include "app/win32any/win_find.h"

#include "app/win32any/host_error.h"
#include "app/win32any/host_folder.h"
#include "app/win32any/host_names.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/io_path.h"
#include "platform/wince/handles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>

namespace {

// A search behind a handle of the system's handle table, so that a stale handle is refused.
struct cHostSearch : cKernelObject {
  // Runs when the last reference goes, so a find-next still at work keeps the descriptor open past
  // win_find_close.
  ~cHostSearch() override
  {
    if (folderFd >= 0) ::close(folderFd);
  }

  std::string hostFolder;
  int folderFd = -1;               // entries are examined relative to it
  std::vector<std::string> names;  // matching names not yet handed out, in listing order
  size_t next = 0;
};

bool fillEntry(const std::string& hostName, const HostStat& info, FindFileData* entry)
{
  std::string name;
  if (!io_host_name_to_cp1251(hostName, name)) {
    io_set_error(ERROR_BAD_PATHNAME);
    return false;
  }
  entry->attributes = info.attributes;
  entry->creationTime = info.creationTime;
  entry->lastAccessTime = info.lastAccessTime;
  entry->lastWriteTime = info.lastWriteTime;
  // The 64-bit size is split in halves: 5368709120 bytes (0x140000000) give sizeHigh 1 and sizeLow
  // 0x40000000.
  entry->sizeHigh = static_cast<DWORD>(info.size >> 32);
  entry->sizeLow = static_cast<DWORD>(info.size);
  // Copies the terminator too and checks no length itself: the converted name may have at most 259
  // bytes to fit entry->name.
  std::memcpy(entry->name, name.c_str(), name.size() + 1);
  return true;
}

// An entry removed since the folder was read is passed over, as if it had never been listed.
bool nextEntry(cHostSearch& search, FindFileData* entry)
{
  while (search.next < search.names.size()) {
    // The position moves on before the name is examined, so a name that cannot be converted fails
    // one call and the next call continues behind it.
    const std::string& name = search.names[search.next++];
    HostStat info {};
    const bool examined = search.folderFd >= 0 ? io_stat_host_at(search.folderFd, name, false, info)
                                               : io_stat_host(search.hostFolder + "/" + name, false, info);
    if (!examined) continue;
    return fillEntry(name, info, entry);
  }
  io_set_error(ERROR_NO_MORE_FILES);
  return false;
}

bool hasWildcard(const std::string& name)
{
  return name.find_first_of("*?") != std::string::npos;
}

std::string lastComponent(std::string path)
{
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

HANDLE findExact(const std::string& utf8Path, FindFileData* entry)
{
  std::string hostPath;
  if (!io_host_path_utf8(utf8Path, hostPath)) return INVALID_HANDLE_VALUE;
  HostStat info {};
  if (!io_stat_host(hostPath, true, info)) {
    io_set_errno_error(errno, hostPath);
    return INVALID_HANDLE_VALUE;
  }
  if (!fillEntry(lastComponent(hostPath), info, entry)) return INVALID_HANDLE_VALUE;
  // This search has no names, so the first find-next on its handle ends with ERROR_NO_MORE_FILES.
  return wince_handle_open(std::make_shared<cHostSearch>());
}

HANDLE findMatching(const std::string& utf8Folder, const std::string& pattern,
                    FindFileData* entry)
{
  auto search = std::make_shared<cHostSearch>();
  std::vector<std::string> names;
  if (!io_host_path_utf8(utf8Folder, search->hostFolder)) return INVALID_HANDLE_VALUE;
  if (!io_list_host_folder(search->hostFolder, names)) {
    // The folder of the pattern is what is missing, so ENOENT is PATH_NOT_FOUND here.
    io_set_errno_error(errno, search->hostFolder + "/" + pattern);
    return INVALID_HANDLE_VALUE;
  }
  for (std::string& name : names) {
    if (io_name_matches(pattern, name)) search->names.push_back(std::move(name));
  }
  // If this open fails, folderFd is negative and nextEntry examines full paths built from
  // hostFolder instead.
  search->folderFd = ::open(search->hostFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!nextEntry(*search, entry)) return INVALID_HANDLE_VALUE;
  return wince_handle_open(std::move(search));
}

}  // namespace

HANDLE win_find_first_file_a(const char* pattern, FindFileData* entry)
{
  std::string utf8Pattern;
  if (!io_device_path_utf8(pattern, utf8Pattern)) return INVALID_HANDLE_VALUE;
  const size_t separator = utf8Pattern.find_last_of("/\\");
  // Wildcards count only behind the last separator: "music/a*.mp3" searches "music" for "a*.mp3",
  // "/a*.mp3" searches "/", and "a*.mp3" searches ".".
  const std::string name =
      separator == std::string::npos ? utf8Pattern : utf8Pattern.substr(separator + 1);
  if (!hasWildcard(name)) return findExact(utf8Pattern, entry);
  std::string folder = ".";
  if (separator == 0) folder = "/";
  if (separator != 0 && separator != std::string::npos) folder = utf8Pattern.substr(0, separator);
  return findMatching(folder, name, entry);
}

BOOL win_find_next_file_a(HANDLE find, FindFileData* entry)
{
  const std::shared_ptr<cHostSearch> search = wince_handle_object_as<cHostSearch>(find);
  return search && nextEntry(*search, entry) ? TRUE : FALSE;
}

BOOL win_find_close(HANDLE find)
{
  // Checked first because CloseHandle also releases handles of other kinds, such as an open
  // file's.
  if (!wince_handle_object_as<cHostSearch>(find)) return FALSE;
  return CloseHandle(find);
}
