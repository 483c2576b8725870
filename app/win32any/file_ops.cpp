/*
 * Creates folder chains, deletes files and folders, and reads attributes by path. A chain is built
 * from the outermost folder inwards, one prefix per step. The deletions count a missing target as
 * done in the quiet-missing mode, and is_directory_a bases its answer on io_query_attributes.
 */
#include "app/win32any/file_ops.h"

#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "app/win32any/io_errors.h"

#include <string>

namespace {

// A "\" anywhere after `from` wins over an earlier "/", as the device's own walk finds them.
size_t nextSeparator(const std::string& path, size_t from)
{
  // In "a/b\c" searched from 0 this finds index 3, not the slash at 1.
  const size_t backslash = path.find('\\', from);
  return backslash != std::string::npos ? backslash : path.find('/', from);
}

}  // namespace

int create_dir_tree_a(const char* path, bool skipLast, int reportMode, bool log)
{
  const std::string tree(path);
  size_t walk = 0;
  // A path from the top starts with the storage root, which exists or is a missing medium;
  // creating it would fake the medium. Either separator may lead.
  if (!tree.empty() && (tree[0] == '/' || tree[0] == '\\')) {
    // For "/Storage/a/b.txt" the separator is at 8 and the walk starts at 9. The first prefix
    // created is then "/Storage/a", and with skipLast the walk ends at "b.txt".
    const size_t separator = nextSeparator(tree, 1);
    if (separator == std::string::npos) return skipLast ? 0 : 1;
    walk = separator + 1;
  }
  for (;;) {
    size_t separator = nextSeparator(tree, walk);
    const bool last = separator == std::string::npos;
    if (last) {
      if (skipLast) return 1;
      separator = tree.size();
    }
    const std::string prefix = tree.substr(0, separator);
    // Checked for each prefix in turn, so shorter folders of the chain may already have been
    // created when this returns 0.
    if (prefix.size() >= 260) return 0;
    // The order of the tests matters: the last error is read directly after the failed creation. A
    // folder that already exists is no failure, and a reported failure of class 1 lets the walk go
    // on.
    if (!prefix.empty() && prefix != "/" && !win_create_directory_a(prefix.c_str()) &&
        GetLastError() != ERROR_ALREADY_EXISTS &&
        io_report_win32_error(prefix.c_str(), reportMode, nullptr, "CreateDirectoryA", log) != 1) {
      return -1;
    }
    if (last) return 1;
    walk = separator + 1;
  }
}

int delete_file_a(const char* path, int reportMode, bool log)
{
  if (win_delete_file_a(path)) return 1;
  // The wanted state already holds, so a missing file is a success and nothing is reported.
  if (reportMode == eIoReportQuietMissing && io_error_is_missing(GetLastError())) return 1;
  io_report_win32_error(path, reportMode, nullptr, "DeleteFileA", log);
  return 0;
}

int remove_dir_a(const char* path, int reportMode, bool log)
{
  if (win_remove_directory_a(path)) return 1;
  if (reportMode == eIoReportQuietMissing && io_error_is_missing(GetLastError())) return 1;
  return io_report_win32_error(path, reportMode, nullptr, "RemoveDirectoryA", log) == 1 ? 1 : 0;
}

unsigned io_query_attributes(const char* path, int reportMode, bool log, bool* failureAnswer)
{
  const DWORD attributes = win_get_file_attributes_a(path);
  if (attributes != INVALID_FILE_ATTRIBUTES) return attributes;
  // A missing path is reported only in mode eIoReportAll; the other modes answer false without a
  // word.
  if (io_error_is_missing(GetLastError()) && reportMode != eIoReportAll) {
    *failureAnswer = false;
  } else {
    *failureAnswer =
        io_report_win32_error(path, reportMode, nullptr, "GetFileAttributesA", log) == 1;
  }
  return INVALID_FILE_ATTRIBUTES;
}

bool is_directory_a(const char* path, int reportMode, bool log)
{
  bool failureAnswer = false;
  const unsigned attributes = io_query_attributes(path, reportMode, log, &failureAnswer);
  // failureAnswer is set only when the query failed, so it may be used only behind this test.
  if (attributes == INVALID_FILE_ATTRIBUTES) return failureAnswer;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}
