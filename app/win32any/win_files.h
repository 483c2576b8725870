// The system's file and folder calls by name for Windows-1251 device paths. Each returns what
// the system call returns and leaves the reason of a failure as the thread's last error; a
// path that is too long or cannot be converted fails the way the call fails.
#pragma once

#include "app/win32any/host_stat.h"
#include "platform/wince/wintypes.h"

#include <string>

// Copies a file; with `failIfExists` an existing target is left alone (FILE_EXISTS). An
// existing target is replaced only once the copy is complete.
BOOL win_copy_file_a(const char* source, const char* target, BOOL failIfExists);

// Renames or moves a file or folder; an existing target is refused (ALREADY_EXISTS).
BOOL win_move_file_a(const char* source, const char* target);

// Deletes a file (not a folder).
BOOL win_delete_file_a(const char* path);

// Clears the read-only attribute; call before deleting a read-only file.
BOOL win_set_normal_attributes_a(const char* path);

// Removes an empty folder.
BOOL win_remove_directory_a(const char* path);

// Creates one folder; an existing one fails with ALREADY_EXISTS.
BOOL win_create_directory_a(const char* path);

// Returns the attribute bits of a file or folder, INVALID_FILE_ATTRIBUTES on failure.
DWORD win_get_file_attributes_a(const char* path);

// Whether a file or folder is at the path (its attributes can be read).
bool win_path_exists(const std::string& path);
