/*
 * Lets callers with string paths use the file layer, mostly by passing c_str() on to the
 * operations that take character pointers. Copying and moving call the system wrappers directly
 * and do their own reporting, and the 64-bit size is taken from a file_stat record.
 */
#include "app/win32any/file_io_str.h"

#include "app/win32any/file_listing.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"

int copy_file(const std::string& source, const std::string& target, bool failIfExists,
              int reportMode, bool log)
{
  if (win_copy_file_a(source.c_str(), target.c_str(), failIfExists ? TRUE : FALSE)) return 1;
  return io_report_win32_error(source.c_str(), reportMode, nullptr, "CopyFileA", log);
}

int create_dir_tree(const std::string& path, bool skipLast, int reportMode, bool log)
{
  return create_dir_tree_a(path.c_str(), skipLast, reportMode, log);
}

int move_file(const std::string& source, const std::string& target)
{
  // A failure is reported under the source path, even when the target was its cause.
  if (win_move_file_a(source.c_str(), target.c_str())) return 1;
  return io_report_win32_error(source.c_str(), eIoReportAll, nullptr, "MoveFileA", true);
}

int delete_file(const std::string& path, int reportMode, bool log)
{
  return delete_file_a(path.c_str(), reportMode, log);
}

bool is_directory(const std::string& path)
{
  return is_directory_a(path.c_str(), eIoReportQuietMissing, true);
}

bool is_regular_file(const std::string& path, int reportMode, bool log)
{
  bool failureAnswer = false;
  const unsigned attributes = io_query_attributes(path.c_str(), reportMode, log, &failureAnswer);
  // The failure value has all bits set, the folder bit included, so it must be sorted out before
  // the bit test.
  if (attributes == INVALID_FILE_ATTRIBUTES) return failureAnswer;
  return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

int get_file_size(const std::string& path, uint32_t* size)
{
  return get_file_size_a(path.c_str(), size, eIoReportAll, true);
}

int get_file_size64(const std::string& path, uint64_t* size, int reportMode, bool log)
{
  FileStatInfo info {};
  const int result = file_stat(path.c_str(), &info, reportMode, log);
  // The caller's size is written only on success; after 0 or -1 it keeps its old value.
  if (result == 1) *size = info.size;
  return result;
}
