/*
 * Makes the folder tree for run-time data and recordings. It first checks the RUNTIME folder and
 * creates it if needed, then goes through the fixed list and the record folders. Results of the
 * creation calls are not examined, so one failure does not stop the remaining folders.
 */
#include "app/menus/runtime_folders.h"

#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/wintypes.h"
#include "storage/media/record_folders.h"

#include <string>

namespace {

constexpr const char* kRuntime = "/Internal Card/RUNTIME";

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
};

// The record folders, in the order the device has always made them.
constexpr int kRecordFolderOrder[] = {eRecFolderMemo, eRecFolderVoice, eRecFolderLineIn, eRecFolderFm};

// Whether the RUNTIME folder itself must be made.
bool runtimeFolderMissing()
{
  // A path that exists but is a plain file also counts as missing, since only the directory bit
  // gives false.
  const DWORD attributes = win_get_file_attributes_a(kRuntime);
  if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  // The error code has to be read before any other call can overwrite it.
  const DWORD error = GetLastError();
  if (io_error_is_missing(error)) return true;
  int code = 0;
  const int result = win32_error_lookup(error, &code, nullptr, nullptr);
  if (result < 1) io_say_error(code, eIoReportSilent);
  // For an error other than "missing", the lookup result decides: 1 means the folder is not to be
  // made, anything else means try.
  return result != 1;
}

}  // namespace

void createRuntimeFolders()
{
  if (runtimeFolderMissing()) create_dir_tree_a(kRuntime, false, eIoReportSilent, true);
  for (const char* folder : kFolders) create_dir_tree_a(folder, false, eIoReportSilent, true);
  for (int recFolderType : kRecordFolderOrder) {
    const std::string folder = std::string(kRecordsRoot) + "/" + kRecordFolderNames[recFolderType];
    create_dir_tree_a(folder.c_str(), false, eIoReportSilent, true);
  }
}
