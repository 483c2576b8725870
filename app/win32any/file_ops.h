// Folder and file operations by Windows-1251 path that speak and log their own failures:
// whole folder chains, deletion of files and empty folders, and the folder test.
#pragma once

// Creates every missing folder of a path (the storage root, its first component, never; the
// last component is left out when `skipLast`): 1 when all exist afterwards, 0 when the path
// is too long or has nothing to create, -1 after a reported failure.
int create_dir_tree_a(const char* path, bool skipLast, int reportMode, bool log);

// Deletes a file: 1 when deleted (in report mode 2 also when it was missing), else 0 after
// the failure was reported.
int delete_file_a(const char* path, int reportMode, bool log);

// Removes an empty folder: 1 when removed (in report mode 2 also when it was missing), else
// 1 only when the reported failure's class is 1.
int remove_dir_a(const char* path, int reportMode, bool log);

// Returns the attribute bits of a path, or INVALID_FILE_ATTRIBUTES after a failure, for
// which `failureAnswer` is set: false for a silent miss (a missing path when the report mode
// is not 0), else whether the reported failure's class is 1.
unsigned io_query_attributes(const char* path, int reportMode, bool log, bool* failureAnswer);

// Returns whether the path exists and is a folder; a missing path is a silent false unless
// the report mode is 0.
bool is_directory_a(const char* path, int reportMode, bool log);
