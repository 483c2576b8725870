// Folder listings and entry details through the file layer: open listings handed out entry
// by entry, the details of one path, and the list of a folder's files with their sizes.
// Failures are spoken as the report mode allows and logged when asked.
#pragma once

#include "app/win32any/win_find.h"

#include <cstdint>
#include <string>
#include <vector>

// Mode bits of FileStatInfo.
constexpr uint32_t IO_MODE_FOLDER = 0x4000;
constexpr uint32_t IO_MODE_WRITABLE = 0x80;
constexpr uint32_t IO_MODE_LINK = 0xA000;  // a symbolic link, listed as a file

// One folder entry (or the entry of one path).
struct FileStatInfo {
  uint64_t size;
  uint64_t creationTime;     // system file times: 100 ns units since 1601
  uint64_t lastWriteTime;
  uint64_t lastAccessTime;
  uint32_t mode;             // IO_MODE_FOLDER, IO_MODE_WRITABLE, IO_MODE_LINK; nothing else
  char name[260];            // Windows-1251, at most 259 characters
};

// An open folder listing; made by find_first_a, freed by find_close.
struct FindHandle {
  bool entryPending;         // true while `entry` has not been handed out
  bool log;                  // the log flag given at open
  FindFileData entry;
  HANDLE systemHandle;       // INVALID_HANDLE_VALUE for a listing kept only for its code
  int lastResult;            // eIoResult of a failed open that still produced a listing
  std::string pattern;       // folder + "/*.*"
};

// Opens a listing of a folder: 1 with `*handle` set; 0 for an empty folder (nothing stored);
// below 1 after a reported failure (a missing folder gives 0); -1 when memory runs out.
int find_first_a(FindHandle** handle, const char* folder, int reportMode, bool log);

// Hands out the next entry: 1 with `info` filled, 0 at the end, -1 on a reported error.
int find_next_a(FindHandle* handle, FileStatInfo* info, int reportMode);

// Closes and frees a listing; true when the close succeeded.
bool find_close(FindHandle* handle);

// The details of one path: 1 found, 0 not found or failed, -1 when its medium is missing.
// In report mode 2 a missing file or path is silent.
int file_stat(const char* path, FileStatInfo* info, int reportMode, bool log);

// As file_stat, storing the low 32 bits of the size on success.
int get_file_size_a(const char* path, uint32_t* size, int reportMode, bool log);

// A file of a folder, as build_dir_file_list returns it.
struct DirFileEntry {
  std::string name;          // upper case, Windows-1251
  uint64_t size;
};

// Lists the files (not folders) that match a pattern (folder + "*.*") in listing order, the
// list cleared first: 1 on success, -1 when the medium is missing, else 1 only when the
// failure's class is 1.
int build_dir_file_list(const char* pattern, std::vector<DirFileEntry>& list);
