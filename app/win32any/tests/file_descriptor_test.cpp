/*
 * Opens, reads, writes and closes files through FileDescriptor on a temporary device root and
 * checks result codes, spoken messages and log lines together. A descriptor pointer must be null
 * before f_open_a fills it, and an exclusively opened file stays barred to others until f_close. A
 * result of 1 means done; 0 stands for outcomes such as a missing file, a taken name or too little
 * data, and -1 for a bad argument or denied access. The report mode changes what is spoken, not
 * the result.
 */
#include "app/win32any/file_descriptor.h"

#include "app/win32any/tests/io_test_support.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// New and Deeper are both absent at the start, so opening for writing has to create two levels.
// The content is read back after the close, when the data must be visible under the path that was
// asked for.
TEST(FOpenA, WritingCreatesMissingFoldersTwoLevelsDeep)
{
  cTempDeviceRoot root;
  cRecordingReporter reporter;
  FileDescriptor* file = nullptr;
  ASSERT_EQ(f_open_a(&file, "/Internal Card/RUNTIME/New/Deeper/file.txt", kCreateForWrite,
                     eIoReportAll),
            1);
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path, "/Internal Card/RUNTIME/New/Deeper/file.txt");
  EXPECT_EQ(file->position, 0);
  EXPECT_TRUE(file->log);
  EXPECT_EQ(f_write(file, "abc", 3, nullptr), 1);
  EXPECT_EQ(f_close(file), 1);
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/New/Deeper/file.txt"), "abc");
  EXPECT_TRUE(reporter.spoken().empty());
}

TEST(FOpenA, ReadingAMissingFileCreatesNothing)
{
  cTempDeviceRoot root;
  struct MissingCase {
    int mode;
    std::vector<std::string> spoken;
  };
  // Both modes give 0 and leave the pointer null; only the spoken message differs. The folder "No"
  // must not appear either, since creating folders belongs to opening for writing.
  const MissingCase cases[] = {
      {eIoReportAll, {"MSGID_PATH_NOT_FOUND"}},
      {eIoReportQuietMissing, {}},
  };
  for (const MissingCase& c : cases) {
    cRecordingReporter reporter;
    FileDescriptor* file = nullptr;
    EXPECT_EQ(f_open_a(&file, "/Internal Card/RUNTIME/No/file.txt", kOpenForRead, c.mode), 0);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(reporter.spoken(), c.spoken);
    EXPECT_FALSE(root.exists("/Internal Card/RUNTIME/No"));
  }
}

TEST(FOpenA, RefusesABadDescriptorArgument)
{
  cTempDeviceRoot root;
  cLogCapture log;
  EXPECT_EQ(f_open_a(nullptr, "/Internal Card/x", kCreateForWrite, eIoReportAll), -1);
  // A pointer that is not null might still hold an open file, so it is refused with -1 and left as
  // it was. Overwriting it would lose the only way to close that file.
  FileDescriptor existing {};
  FileDescriptor* file = &existing;
  EXPECT_EQ(f_open_a(&file, "/Internal Card/x", kCreateForWrite, eIoReportAll), -1);
  EXPECT_EQ(file, &existing);
  EXPECT_TRUE(log.contains("f_open_a: Unable to open file /Internal Card/x: bad initial value "
                           "of the file descriptor, 0x"));
  EXPECT_FALSE(root.exists("/Internal Card/x"));
}

TEST(FOpenA, CreationDispositionsAndExclusiveSharing)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/old.txt", "old");
  cRecordingReporter reporter;
  FileDescriptor* file = nullptr;
  // CREATE_NEW on an existing name gives 0 and leaves the pointer null, which is why the next open
  // can use the same variable.
  EXPECT_EQ(f_open_a(&file, "/Internal Card/old.txt", CREATE_NEW | IO_OPEN_WRITE, eIoReportAll),
            0);
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_PATH_EXISTS"});

  ASSERT_EQ(f_open_a(&file, "/Internal Card/old.txt", OPEN_EXISTING | IO_OPEN_EXCLUSIVE,
                     eIoReportAll),
            1);
  FileDescriptor* second = nullptr;
  reporter.clear();
  // Even a plain read is denied while the exclusive descriptor is open. The same call succeeds
  // after the close, so the lock ends with the descriptor.
  EXPECT_EQ(f_open_a(&second, "/Internal Card/old.txt", kOpenForRead, eIoReportAll), -1);
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_FILE_ACCESS_DENIED"});
  EXPECT_EQ(f_close(file), 1);
  EXPECT_EQ(f_open_a(&second, "/Internal Card/old.txt", kOpenForRead, eIoReportAll), 1);
  EXPECT_EQ(f_close(second), 1);

  // The variable has been used for an open file, and f_open_a accepts only a null pointer. The
  // truncating open then empties the file although nothing is written.
  file = nullptr;
  ASSERT_EQ(f_open_a(&file, "/Internal Card/old.txt", TRUNCATE_EXISTING | IO_OPEN_WRITE,
                     eIoReportAll),
            1);
  EXPECT_EQ(f_close(file), 1);
  EXPECT_EQ(root.readFile("/Internal Card/old.txt"), "");
}

TEST(FRead, ShortReadIsNoDataAsTheModeAllows)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/five.bin", "12345");
  struct ReadCase {
    int mode;
    bool spoken;
  };
  // The file holds 5 bytes: the first read takes 3, the second asks for 8 and gets the 2 that are
  // left, "45". That gives 0, not 1, yet the count and the bytes are still delivered. The mode
  // passed to f_read decides whether this is spoken.
  for (const ReadCase& c : {ReadCase{eIoReportAll, true}, ReadCase{eIoReportQuietNoData, false}}) {
    cRecordingReporter reporter;
    FileDescriptor* file = nullptr;
    ASSERT_EQ(f_open_a(&file, "/Internal Card/five.bin", kOpenForRead, eIoReportAll), 1);
    char buffer[8] = {};
    DWORD got = 0;
    EXPECT_EQ(f_read(file, buffer, 3, &got, c.mode), 1);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(f_read(file, buffer, 8, &got, c.mode), 0);
    EXPECT_EQ(got, 2u);
    EXPECT_EQ(std::string(buffer, 2), "45");
    EXPECT_EQ(reporter.spoken(),
              c.spoken ? std::vector<std::string>{"MSGID_NO_DATA"} : std::vector<std::string>{});
    EXPECT_EQ(f_close(file), 1);
  }
}

TEST(FWrite, WritingAFileOpenedForReadingFailsAndIsSpoken)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/ro.bin", "x");
  cRecordingReporter reporter;
  cLogCapture log;
  FileDescriptor* file = nullptr;
  ASSERT_EQ(f_open_a(&file, "/Internal Card/ro.bin", kOpenForRead, eIoReportSilent), 1);
  // The starting value of 99 shows that a failed write sets the count to 0 and does not leave it
  // alone. The failure is spoken although the file was opened in silent mode.
  DWORD written = 99;
  EXPECT_EQ(f_write(file, "abc", 3, &written), -1);
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(reporter.spoken().size(), 1u);
  EXPECT_TRUE(log.contains("function WriteFile failed"));
  EXPECT_EQ(f_close(file), 1);
}

// The descriptor is closed and the given status handed back, so a caller can end with one call
// without an earlier failure turning into success.
TEST(FCloseStatus, PassesOnAFailedStatus)
{
  cTempDeviceRoot root;
  const int statuses[] = {1, 0, -1};
  for (int status : statuses) {
    FileDescriptor* file = nullptr;
    ASSERT_EQ(f_open_a(&file, "/Internal Card/s.bin", kCreateForWrite, eIoReportAll), 1);
    EXPECT_EQ(f_close_status(file, status), status);
  }
}

}  // namespace
