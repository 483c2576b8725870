/*
 * Checks the path from a Win32 error number to what the user hears and what the log keeps. The
 * lookup turns a number into a result class, an io code, a text and a name; io_say_error speaks a
 * prompt for a code if the report mode lets it; io_report_win32_error joins both for the thread's
 * last error. Recorders created before the call under test capture the spoken ids and the log
 * lines.
 */
#include "app/win32any/io_errors.h"
#include "app/win32any/io_report.h"

#include "app/win32any/tests/io_test_support.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

struct RowCase {
  DWORD win32Error;
  // The class is 1 for success, 0 for outcomes such as a missing file or a full disk, and -1 for
  // the other failures. It does not follow from the code: 80 and 183 both give eIoExist, yet 80
  // has class 0 and 183 has class -1.
  int resultClass;
  int code;
  const char* text;
  const char* name;
};

TEST(Win32ErrorLookup, ClassifiesEveryRowAndUnknownNumbers)
{
  const RowCase cases[] = {
      {0, 1, eIoSuccess, "SUCCESS", "eIoSuccess"},
      {2, 0, eIoNoFile, "FILE_NOT_FOUND", "eIoNoFile"},
      {3, 0, eIoNoPath, "PATH_NOT_FOUND", "eIoNoPath"},
      {5, -1, eIoDenied, "ACCESS_DENIED", "eIoDenied"},
      {8, -1, eIoBadAlloc, "NOT_ENOUGH_MEMORY", "eIoBadAlloc"},
      {14, -1, eIoBadAlloc, "OUTOFMEMORY", "eIoBadAlloc"},
      {15, -1, eIoBadPathName, "INVALID_DRIVE", "eIoBadPathName"},
      {18, 0, eIoNoMoreEntries, "NO_MORE_FILES", "eIoNoMoreEntries"},
      {19, -1, eIoWriteProtect, "WRITE_PROTECT", "eIoWriteProtect"},
      {21, -1, eIoNotReady, "NOT_READY", "eIoNotReady"},
      {32, -1, eIoDenied, "SHARING_VIOLATION", "eIoDenied"},
      {38, -1, eIoNoData, "HANDLE_EOF", "eIoNoData"},
      {39, 0, eIoDiskFull, "HANDLE_DISK_FULL", "eIoDiskFull"},
      {80, 0, eIoExist, "FILE_EXISTS", "eIoExist"},
      {87, -1, eIoInvalidParameter, "INVALID_PARAMETER", "eIoInvalidParameter"},
      {107, -1, eIoDisk, "DISK_CHANGE", "eIoDisk"},
      {112, 0, eIoDiskFull, "DISK_FULL", "eIoDiskFull"},
      {123, -1, eIoBadPathName, "INVALID_NAME", "eIoBadPathName"},
      {145, -1, eIoDirNotEmpty, "DIR_NOT_EMPTY", "eIoDirNotEmpty"},
      {161, -1, eIoBadPathName, "BAD_PATHNAME", "eIoBadPathName"},
      {183, -1, eIoExist, "ALREADY_EXISTS", "eIoExist"},
      {206, -1, eIoInvalidParameter, "FILENAME_EXCED_RANGE", "eIoInvalidParameter"},
      {232, 0, eIoNoData, "NO_DATA", "eIoNoData"},
      {998, -1, eIoDenied, "NOACCESS", "eIoDenied"},
      {122, -1, eIoUnknown, "Unknown Win32 error", "?"},
      {1113, -1, eIoUnknown, "Unknown Win32 error", "?"},
  };
  for (const RowCase& row : cases) {
    // Starting from 99 and null pointers shows that the lookup fills in its outputs even for a
    // number it does not know, such as 122.
    int code = 99;
    const char* text = nullptr;
    const char* name = nullptr;
    EXPECT_EQ(win32_error_lookup(row.win32Error, &code, &text, &name), row.resultClass)
        << row.win32Error;
    EXPECT_EQ(code, row.code) << row.win32Error;
    EXPECT_STREQ(text, row.text) << row.win32Error;
    EXPECT_STREQ(name, row.name) << row.win32Error;
  }
  // The three outputs are optional; the class comes back without them.
  EXPECT_EQ(win32_error_lookup(5, nullptr, nullptr, nullptr), -1);
}

TEST(IoSayError, ReportModesDecideWhichCodesAreSpoken)
{
  struct ModeCase {
    int mode;
    std::vector<int> silent;  // codes 1..17 that stay silent; the rest are spoken
  };
  // Mode 3 speaks code 2 alone and mode 4 speaks nothing, while mode 7 speaks the whole range just
  // as mode 0 does.
  const ModeCase modes[] = {
      {0, {}},
      {1, {6, 7, 16}},
      {2, {4, 5, 6, 7, 16}},
      {3, {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}},
      {7, {}},
  };
  for (const ModeCase& mode : modes) {
    for (int code = 1; code <= 17; ++code) {
      // A new recorder for each code keeps the expected count at 0 or 1; a shared one would add up
      // the earlier codes.
      cRecordingReporter reporter;
      io_say_error(code, mode.mode);
      const bool silent =
          std::find(mode.silent.begin(), mode.silent.end(), code) != mode.silent.end();
      EXPECT_EQ(reporter.spoken().size(), silent ? 0u : 1u)
          << "mode " << mode.mode << " code " << code;
    }
  }
}

TEST(IoSayError, SpeaksTheCodesPromptUnbreakablyAndMarksTheLog)
{
  // Code 18, just past the range of the mode test, gets the unknown-error prompt, and so does
  // eIoSuccess when it is passed in as an error.
  const std::pair<int, const char*> cases[] = {
      {eIoDisk, "MSGID_CARD_ERROR"},
      {eIoNoExternalCard, "MSGID_NO_EXTERNAL_CARD"},
      {eIoNoFile, "MSGID_FILES_NOT_FOUND"},
      {eIoBadPathName, "MSGID_BAD_PATH_NAME"},
      {eIoDiskFull, "MSGID_LOW_CARD_SPACE"},
      {15, "MSGID_CARD_ERROR"},
      {eIoBadAlloc, "MSGID_INSUFFICIENT_SYSTEM_RESOURCES"},
      {eIoSuccess, "MSGID_UNKNOWN_ERROR"},
      {eIoUnknown, "MSGID_UNKNOWN_ERROR"},
      {18, "MSGID_UNKNOWN_ERROR"},
  };
  for (const auto& [code, messageId] : cases) {
    cRecordingReporter reporter;
    cLogCapture log;
    io_say_error(code, eIoReportAll);
    // This has to stop the test on failure, because the next lines index the first recorded
    // prompt.
    ASSERT_EQ(reporter.spoken().size(), 1u) << code;
    EXPECT_EQ(reporter.spoken()[0], messageId);
    EXPECT_FALSE(reporter.breakable()[0]);
    EXPECT_TRUE(log.contains("SDLOG_ASSERT failed at win32any\\file_io(196): '0'")) << code;
  }
}

TEST(IoSayError, SilentModeLogsNothing)
{
  cRecordingReporter reporter;
  cLogCapture log;
  io_say_error(eIoNoFile, eIoReportSilent);
  EXPECT_TRUE(reporter.spoken().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(IoReportWin32Error, ClassifiesStoresSpeaksAndLogsTheLastError)
{
  cRecordingReporter reporter;
  cLogCapture log;
  // Set after the recorders are built, so that nothing in their construction can replace the error
  // the report is about to read.
  SetLastError(ERROR_ACCESS_DENIED);
  int code = 0;
  EXPECT_EQ(io_report_win32_error("/Internal Card/x", eIoReportAll, &code, "DeleteFileA", true),
            -1);
  EXPECT_EQ(code, eIoDenied);
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_FILE_ACCESS_DENIED"});
  EXPECT_TRUE(log.contains("win32 error 5, path `/Internal Card/x`"));
  EXPECT_TRUE(log.contains("IO error: on path '/Internal Card/x' function DeleteFileA failed "
                           "with win32 code 5 ('ACCESS_DENIED')"));
  // Speaking and logging must leave the last error as it was, since a caller may still read it
  // after the report.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST(IoReportWin32Error, SuccessIsNeitherSpokenNorLoggedWithoutTheFlag)
{
  cRecordingReporter reporter;
  cLogCapture log;
  SetLastError(ERROR_SUCCESS);
  // Error 0 returns class 1, and a null code pointer is accepted.
  EXPECT_EQ(io_report_win32_error("/p", eIoReportAll, nullptr, "CopyFileA", false), 1);
  EXPECT_TRUE(reporter.spoken().empty());
  EXPECT_TRUE(log.lines().empty());
}

TEST(IoReportWin32Error, UnknownNumberWithoutTextUsesTheShortLine)
{
  cRecordingReporter reporter;
  cLogCapture log;
  // Error 122 has no row in the lookup, so the code is eIoUnknown and the class -1. It is still
  // spoken in this mode, and the log line carries the number without a text for it.
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  int code = 0;
  EXPECT_EQ(io_report_win32_error("/p", eIoReportQuietMissing, &code, "CreateFileA", true), -1);
  EXPECT_EQ(code, eIoUnknown);
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_UNKNOWN_ERROR"});
  EXPECT_TRUE(log.contains("CreateFileA: WIN32 error 122 on path '/p'"));
}

}  // namespace
