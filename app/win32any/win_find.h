// Searching a folder: the system's find-first / find-next calls for a Windows-1251 pattern
// (a folder followed by a name with "*" and "?", or one exact path). Entries come in byte
// order of their host names, without "." and ".."; symbolic links are described, never
// followed, so that walkers stay inside the tree they walk.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

// One found entry as the system returns it.
struct FindFileData {
  DWORD attributes;          // FILE_ATTRIBUTE_* bits
  uint64_t creationTime;     // system file times: 100 ns units since 1601
  uint64_t lastAccessTime;
  uint64_t lastWriteTime;
  DWORD sizeHigh;
  DWORD sizeLow;
  char name[260];            // Windows-1251, "*" for characters the code page lacks
};

// Starts a search and fills the first entry; INVALID_HANDLE_VALUE on failure (PATH_NOT_FOUND
// for a missing folder, NO_MORE_FILES when nothing matches, BAD_PATHNAME for a name longer
// than 259 characters, in which case the search is already closed).
HANDLE win_find_first_file_a(const char* pattern, FindFileData* entry);

// Fills the next entry; false with NO_MORE_FILES at the end.
BOOL win_find_next_file_a(HANDLE find, FindFileData* entry);

// Ends a search that win_find_first_file_a started.
BOOL win_find_close(HANDLE find);
