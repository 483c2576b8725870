/*
 * Walks folders and looks up single paths with the system's find calls, converting each entry
 * handed out to a FileStatInfo. find_first_a already fetches the first entry and parks it in the
 * FindHandle, find_next_a hands it out before asking for more, and find_close must end the walk to
 * free the handle. file_stat searches for one exact path and get_file_size_a builds on it.
 * build_dir_file_list runs a complete walk by itself, without a FindHandle.
 */
#include "app/win32any/file_listing.h"

#include "app/log/sdlog.h"
#include "app/text/codepage.h"
#include "app/win32any/host_stat.h"
#include "app/win32any/io_media.h"
#include "app/win32any/io_report.h"
#include "platform/wince/lasterror.h"
#include "app/win32any/io_errors.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

void fillStatInfo(const FindFileData& entry, FileStatInfo* info)
{
  // The two 32-bit halves are joined after widening, since shifting a 32-bit value by 32 is
  // undefined: high 1 and low 5 give 4294967301.
  info->size = (static_cast<uint64_t>(entry.sizeHigh) << 32) | entry.sizeLow;
  info->creationTime = entry.creationTime;
  info->lastWriteTime = entry.lastWriteTime;
  info->lastAccessTime = entry.lastAccessTime;
  info->mode = 0;
  if ((entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) info->mode |= IO_MODE_FOLDER;
  if ((entry.attributes & FILE_ATTRIBUTE_READONLY) == 0) info->mode |= IO_MODE_WRITABLE;
  // IO_MODE_LINK is the two bits 0x8000 and 0x2000, so setting it leaves the folder bit 0x4000
  // alone. Test for a link against the whole mask.
  if ((entry.attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) info->mode |= IO_MODE_LINK;
  // Bounded to 259 characters, which leaves room for the terminator in the 260-byte field.
  const size_t length = strnlen(entry.name, sizeof info->name - 1);
  std::memcpy(info->name, entry.name, length);
  info->name[length] = '\0';
  if (length >= 250) std::printf("Very long file name!\n");
}

std::string listingPattern(const char* folder)
{
  std::string pattern(folder);
  if (pattern.empty() || (pattern.back() != '/' && pattern.back() != '\\')) pattern += '/';
  return pattern + "*.*";
}

bool isFolder(const FindFileData& entry)
{
  return (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

}  // namespace

int find_first_a(FindHandle** handle, const char* folder, int reportMode, bool log)
{
  auto* listing = new (std::nothrow) FindHandle();
  if (listing == nullptr) return -1;
  listing->log = log;
  listing->pattern = listingPattern(folder);
  listing->systemHandle = win_find_first_file_a(listing->pattern.c_str(), &listing->entry);
  if (listing->systemHandle != INVALID_HANDLE_VALUE) {
    listing->entryPending = true;
    *handle = listing;
    return 1;
  }
  // An empty folder is not an error: nothing is reported and the caller's handle stays untouched,
  // so there is nothing to close.
  if (GetLastError() == ERROR_NO_MORE_FILES) {
    delete listing;
    return 0;
  }
  const int resultClass = io_report_win32_error(listing->pattern.c_str(), reportMode,
                                                &listing->lastResult, "FindFirstFileA", log);
  // Class 1 keeps a listing without a system handle. It still has to go to find_close, while
  // find_next_a on it speaks the stored code and returns -1.
  if (resultClass != 1) {
    delete listing;
    return resultClass;
  }
  *handle = listing;
  return 1;
}

int find_next_a(FindHandle* handle, FileStatInfo* info, int reportMode)
{
  if (handle->systemHandle == INVALID_HANDLE_VALUE) {
    io_say_error(handle->lastResult, reportMode);
    return -1;
  }
  // The open has already consumed this entry from the system's search; going straight to the next
  // one would lose the folder's first entry.
  if (handle->entryPending) {
    handle->entryPending = false;
    fillStatInfo(handle->entry, info);
    return 1;
  }
  if (win_find_next_file_a(handle->systemHandle, &handle->entry)) {
    fillStatInfo(handle->entry, info);
    return 1;
  }
  if (GetLastError() == ERROR_NO_MORE_FILES) return 0;
  io_report_win32_error(handle->pattern.c_str(), reportMode, nullptr, "FindNextFileA",
                        handle->log);
  return -1;
}

bool find_close(FindHandle* handle)
{
  bool closed = true;
  // A listing without a system handle has nothing to close and counts as closed.
  if (handle->systemHandle != INVALID_HANDLE_VALUE) closed = win_find_close(handle->systemHandle);
  delete handle;
  return closed;
}

int file_stat(const char* path, FileStatInfo* info, int reportMode, bool log)
{
  FindFileData entry {};
  const HANDLE search = win_find_first_file_a(path, &entry);
  if (search != INVALID_HANDLE_VALUE) {
    fillStatInfo(entry, info);
    win_find_close(search);
    return 1;
  }
  // Copied right after the failed search, before another call can replace it; the quiet cases
  // below are decided on this copy.
  const DWORD error = GetLastError();
  if (io_media_missing(path, reportMode)) return -1;
  const bool missing = io_error_is_missing(error);
  if (missing && reportMode == eIoReportQuietMissing) return 0;
  if (error == ERROR_NO_MORE_FILES && reportMode == eIoReportQuietNoData) return 0;
  // Every class other than 1 becomes 0, which leaves -1 to mean a missing medium alone.
  return io_report_win32_error(path, reportMode, nullptr, "FindFirstFileA", log) == 1 ? 1 : 0;
}

int get_file_size_a(const char* path, uint32_t* size, int reportMode, bool log)
{
  FileStatInfo info {};
  const int result = file_stat(path, &info, reportMode, log);
  // The cast drops the high half: a file of 4 GiB and 5 bytes gives 5.
  if (result == 1) *size = static_cast<uint32_t>(info.size);
  return result;
}

int build_dir_file_list(const char* pattern, std::vector<DirFileEntry>& list)
{
  list.clear();
  FindFileData entry {};
  const HANDLE search = win_find_first_file_a(pattern, &entry);
  if (search == INVALID_HANDLE_VALUE) {
    if (io_media_missing(pattern, eIoReportAll)) {
      sdlog_error("%s: mountpoint_not_exists not exists: %s", "build_dir_file_list", pattern);
      return -1;
    }
    sdlog_error("%s: FindFirstFileA failed: %u", "build_dir_file_list",
                static_cast<unsigned>(GetLastError()));
    return io_report_win32_error(pattern, eIoReportAll, nullptr, "FindFirstFileA", true) == 1;
  }
  // The search has already filled the first entry, so the body runs before the next one is
  // fetched.
  do {
    if (!isFolder(entry)) {
      const uint64_t size = (static_cast<uint64_t>(entry.sizeHigh) << 32) | entry.sizeLow;
      list.push_back({string_to_upper_cp1251(entry.name), size});
    }
  } while (win_find_next_file_a(search, &entry));
  // Read before the search is closed, as closing may change the last error. It tells the normal
  // end from a walk that broke off, after which the list keeps the files found so far.
  const DWORD error = GetLastError();
  win_find_close(search);
  if (error == ERROR_NO_MORE_FILES) return 1;
  sdlog_error("%s: FindNextFileA failed: %u", "build_dir_file_list", static_cast<unsigned>(error));
  return io_report_win32_error(pattern, eIoReportAll, nullptr, "FindNextFileA", true) == 1;
}
