/*
 * Decides whether an export must be held back: a directory at the export path leads to the
 * question, and answer 0 refuses.
 */
#include "app/settings_export/settings_export.h"

#include "app/menus/confirm.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"

bool CSettingsExport::confirmSettingsOverwrite()
{
  const DWORD attributes = win_get_file_attributes_a(SETTINGS_EXPORT_FOLDER);
  bool exists = false;
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    exists = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  } else {
    // Read at once, before another call can replace it; a missing folder then skips the error
    // report and the question.
    const DWORD error = GetLastError();
    exists = !io_error_is_missing(error) &&
             io_report_win32_error(SETTINGS_EXPORT_FOLDER, eIoReportQuietMissing, nullptr, "GetFileAttributesA",
                                   true) == 1;
  }
  if (!exists) return false;
  return AskConfirmWillBe("MSGID_OVERWRITE_SETTINGS") == 0;
}
