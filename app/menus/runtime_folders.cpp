#include "app/menus/runtime_folders.h"

#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/wintypes.h"

namespace {

constexpr const char* kRuntime = "/Internal Card/RUNTIME";

// Windows-1251 names: the short notes, voice recorder, line input and radio record folders.
constexpr const char* kFolders[] = {
    "/Internal Card/RUNTIME/LOGS",
    "/Internal Card/RUNTIME/CACHE3",
    "/Internal Card/RUNTIME/TMP/",
    "/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND",
    "/Internal Card/RUNTIME/FMRADIO/LABELS/FAV",
    "/Internal Card/RUNTIME/FMRADIO/LABELS/TV",
    "/Internal Card/RUNTIME/VOICELABELS/BOOKS",
    "/Internal Card/RUNTIME/OFFBOOKS",
    "/Internal Card/RUNTIME/CACHE_AUDIO_TITLES",
    "/Internal Card/RUNTIME/RECORDS/\xca\xee\xf0\xee\xf2\xea\xe8\xe5 \xe7\xe0\xec\xe5\xf2\xea\xe8",
    "/Internal Card/RUNTIME/RECORDS/\xc7\xe0\xef\xe8\xf1\xe8 \xe4\xe8\xea\xf2\xee\xf4\xee\xed\xe0",
    "/Internal Card/RUNTIME/RECORDS/\xc7\xe0\xef\xe8\xf1\xe8 \xf1 \xeb\xe8\xed\xe5\xe9\xed\xee\xe3\xee "
    "\xe2\xf5\xee\xe4\xe0",
    "/Internal Card/RUNTIME/RECORDS/\xc7\xe0\xef\xe8\xf1\xe8 \xf0\xe0\xe4\xe8\xee\xef\xf0\xe8\xb8\xec"
    "\xed\xe8\xea\xe0",
};

// Whether the RUNTIME folder itself must be made.
bool runtimeFolderMissing()
{
  const DWORD attributes = win_get_file_attributes_a(kRuntime);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  const DWORD error = GetLastError();
  if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return true;
  int code = 0;
  const int result = win32_error_lookup(error, &code, nullptr, nullptr);
  if (result < 1) io_say_error(code, eIoReportSilent);
  return result != 1;
}

}  // namespace

void createRuntimeFolders()
{
  if (runtimeFolderMissing()) create_dir_tree_a(kRuntime, false, eIoReportSilent, true);
  for (const char* folder : kFolders) create_dir_tree_a(folder, false, eIoReportSilent, true);
}
