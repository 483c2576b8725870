/*
 * Classifies system error numbers through one constant table and decides whether and with which
 * message a result code is spoken. A lookup turns the number into a class and a code; the code
 * then goes to the mode filter and to the message list. The functions keep no changing state, so
 * they can be called in any order.
 */
#include "app/win32any/io_errors.h"

#include <iterator>

namespace {

// One system error with its class and result code. Several numbers may share a code and still
// differ in class: 80 and 183 both give eIoExist, but 80 is soft (0) and 183 an error (-1).
struct ErrorRow {
  DWORD win32Error;
  const char* text;
  int resultClass;
  int code;
  const char* name;
};

// Searched from the top; neighbouring rows differ in class on purpose (a soft failure lets a
// caller treat it as "nothing found").
constexpr ErrorRow kErrorRows[] = {
    {0, "SUCCESS", 1, eIoSuccess, "eIoSuccess"},
    {2, "FILE_NOT_FOUND", 0, eIoNoFile, "eIoNoFile"},
    {3, "PATH_NOT_FOUND", 0, eIoNoPath, "eIoNoPath"},
    {5, "ACCESS_DENIED", -1, eIoDenied, "eIoDenied"},
    {8, "NOT_ENOUGH_MEMORY", -1, eIoBadAlloc, "eIoBadAlloc"},
    {14, "OUTOFMEMORY", -1, eIoBadAlloc, "eIoBadAlloc"},
    {15, "INVALID_DRIVE", -1, eIoBadPathName, "eIoBadPathName"},
    {18, "NO_MORE_FILES", 0, eIoNoMoreEntries, "eIoNoMoreEntries"},
    {19, "WRITE_PROTECT", -1, eIoWriteProtect, "eIoWriteProtect"},
    {32, "SHARING_VIOLATION", -1, eIoDenied, "eIoDenied"},
    {38, "HANDLE_EOF", -1, eIoNoData, "eIoNoData"},
    {39, "HANDLE_DISK_FULL", 0, eIoDiskFull, "eIoDiskFull"},
    {80, "FILE_EXISTS", 0, eIoExist, "eIoExist"},
    {87, "INVALID_PARAMETER", -1, eIoInvalidParameter, "eIoInvalidParameter"},
    {123, "INVALID_NAME", -1, eIoBadPathName, "eIoBadPathName"},
    {145, "DIR_NOT_EMPTY", -1, eIoDirNotEmpty, "eIoDirNotEmpty"},
    {161, "BAD_PATHNAME", -1, eIoBadPathName, "eIoBadPathName"},
    {183, "ALREADY_EXISTS", -1, eIoExist, "eIoExist"},
    {206, "FILENAME_EXCED_RANGE", -1, eIoInvalidParameter, "eIoInvalidParameter"},
    {232, "NO_DATA", 0, eIoNoData, "eIoNoData"},
    {112, "DISK_FULL", 0, eIoDiskFull, "eIoDiskFull"},
    {998, "NOACCESS", -1, eIoDenied, "eIoDenied"},
    {107, "DISK_CHANGE", -1, eIoDisk, "eIoDisk"},
    {21, "NOT_READY", -1, eIoNotReady, "eIoNotReady"},
};

// Indexed by code 0..17; code 15 has no enumerator but keeps its prompt.
constexpr const char* kMessageIds[] = {
    "MSGID_UNKNOWN_ERROR",
    "MSGID_CARD_ERROR",
    "MSGID_NO_EXTERNAL_CARD",
    "MSGID_MEDIA_NOT_READY",
    "MSGID_FILES_NOT_FOUND",
    "MSGID_PATH_NOT_FOUND",
    "MSGID_NO_DATA",
    "MSGID_NO_MORE_DATA",
    "MSGID_BAD_FUNCTION_PARAM",
    "MSGID_BAD_PATH_NAME",
    "MSGID_FILE_ACCESS_DENIED",
    "MSGID_DIR_NOT_EMPTY",
    "MSGID_LOW_CARD_SPACE",
    "MSGID_PATH_EXISTS",
    "MSGID_CARD_PROTECTED",
    "MSGID_CARD_ERROR",
    "MSGID_NO_MORE_ENTRIES",
    "MSGID_INSUFFICIENT_SYSTEM_RESOURCES",
};

}  // namespace

// Scans the table linearly and takes the first row with the number, so a second row for the same
// number would never be reached. Each output is optional. For example, 18 returns 0 with
// eIoNoMoreEntries.
int win32_error_lookup(DWORD win32Error, int* code, const char** text, const char** name)
{
  for (const ErrorRow& row : kErrorRows) {
    if (row.win32Error != win32Error) continue;
    if (code != nullptr) *code = row.code;
    if (text != nullptr) *text = row.text;
    if (name != nullptr) *name = row.name;
    return row.resultClass;
  }
  if (code != nullptr) *code = eIoUnknown;
  if (text != nullptr) *text = "Unknown Win32 error";
  if (name != nullptr) *name = "?";
  return -1;
}

// Looks at the code alone, so eIoSuccess passes modes 0 to 2 and callers must leave successes out
// themselves. For example, eIoNoFile is spoken in mode 1 but not in mode 2, while
// eIoNoExternalCard is silent only in mode 4.
bool io_mode_speaks(int code, int reportMode)
{
  switch (reportMode) {
    case eIoReportQuietNoData:
      return code != eIoNoData && code != eIoNoMoreData && code != eIoNoMoreEntries;
    case eIoReportQuietMissing:
      return code != eIoNoFile && code != eIoNoPath && code != eIoNoData &&
             code != eIoNoMoreData && code != eIoNoMoreEntries;
    case eIoReportCardOnly: return code == eIoNoExternalCard;
    case eIoReportSilent: return false;
    default: return true;
  }
}

const char* io_message_id(int code)
{
  // The list has 18 entries, so 17 is the last valid index; 0, -1 and 18 fall back to entry 0. A
  // new code needs its message at the matching index.
  if (code < 1 || code >= static_cast<int>(std::size(kMessageIds))) return kMessageIds[0];
  return kMessageIds[code];
}

bool io_error_is_missing(DWORD win32Error)
{
  return win32Error == ERROR_FILE_NOT_FOUND || win32Error == ERROR_PATH_NOT_FOUND;
}
