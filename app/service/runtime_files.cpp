/*
 * Tells absence from other failures by the last error, so a delete can count a missing file as
 * success.
 */
#include "app/service/runtime_files.h"

#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"

bool service_path_missing(const char* path)
{
  if (win_get_file_attributes_a(path) != INVALID_FILE_ATTRIBUTES) return false;
  const DWORD error = GetLastError();
  return io_error_is_missing(error);
}

bool service_delete_if_present(const char* path)
{
  // A query failing for any other reason still goes on to the delete.
  if (service_path_missing(path)) return true;
  return delete_file_a(path, eIoReportSilent, true) == 1;
}
