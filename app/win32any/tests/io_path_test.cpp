/*
 * Follows device paths in Windows-1251, with either separator, to UTF-8 host paths under a
 * temporary device root. The tests cover the conversion both ways, the length limits, matching of
 * existing names without regard to case, and the handling of "..". Some call io_host_path
 * directly, and others go through f_open_a to see the last error and the prompt that a refused
 * path leads to.
 */
#include "app/win32any/io_path.h"

#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/tests/io_test_support.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A device path of exactly `length` bytes: "/Internal Card/" and a file name of 'a's.
std::string pathOfLength(size_t length)
{
  const std::string folder = "/Internal Card/";
  // The length must be at least 15, the size of the folder part; a smaller one would wrap the
  // unsigned subtraction. For 259 the name gets 244 letters.
  return folder + std::string(length - folder.size(), 'a');
}

TEST(IoPath, CyrillicNameIsAUtf8HostFileAndReadsBack)
{
  cTempDeviceRoot root;
  cRecordingReporter reporter;
  // The device side spells the folder and the file in Windows-1251, while the host side below is
  // read back under the UTF-8 spelling.
  const std::string path = "/Internal Card/RUNTIME/" + kRecordCp1251 + "/" + kRecordCp1251 + ".txt";
  FileDescriptor* file = nullptr;
  ASSERT_EQ(f_open_a(&file, path.c_str(), kCreateForWrite, eIoReportAll), 1);
  ASSERT_EQ(f_write(file, "data", 4, nullptr), 1);
  ASSERT_EQ(f_close(file), 1);

  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/" + kRecordUtf8 + "/" + kRecordUtf8 + ".txt"),
            "data");
  FileStatInfo info {};
  ASSERT_EQ(file_stat(path.c_str(), &info, eIoReportAll, true), 1);
  // The stat result carries the name converted back to Windows-1251, so a caller gets the same
  // bytes it passed in.
  EXPECT_EQ(std::string(info.name), kRecordCp1251 + ".txt");

  file = nullptr;
  ASSERT_EQ(f_open_a(&file, path.c_str(), kOpenForRead, eIoReportAll), 1);
  char buffer[4] = {};
  EXPECT_EQ(f_read(file, buffer, 4, nullptr, eIoReportAll), 1);
  EXPECT_EQ(std::string(buffer, 4), "data");
  EXPECT_EQ(f_close(file), 1);
  EXPECT_TRUE(reporter.spoken().empty());
}

TEST(IoPath, LengthRuleAllows259BytesAndRefusesLonger)
{
  cTempDeviceRoot root;
  struct LengthCase {
    size_t length;
    int result;
    DWORD error;
    const char* spoken;
  };
  // The two refusals differ: 260 bytes end in ERROR_INSUFFICIENT_BUFFER with the unknown-error
  // prompt, and 261 in ERROR_BAD_PATHNAME with a prompt of its own.
  const LengthCase cases[] = {
      {259, 1, ERROR_SUCCESS, nullptr},
      {260, -1, ERROR_INSUFFICIENT_BUFFER, "MSGID_UNKNOWN_ERROR"},
      {261, -1, ERROR_BAD_PATHNAME, "MSGID_BAD_PATH_NAME"},
  };
  for (const LengthCase& c : cases) {
    cRecordingReporter reporter;
    const std::string path = pathOfLength(c.length);
    ASSERT_EQ(path.size(), c.length);
    FileDescriptor* file = nullptr;
    SetLastError(ERROR_SUCCESS);
    EXPECT_EQ(f_open_a(&file, path.c_str(), kCreateForWrite, eIoReportAll), c.result)
        << c.length;
    // A successful row has to leave the loop body here, because its prompt is null and a
    // std::string must not be built from a null pointer.
    if (c.result == 1) {
      EXPECT_EQ(f_close(file), 1);
      EXPECT_TRUE(reporter.spoken().empty());
      continue;
    }
    EXPECT_EQ(GetLastError(), c.error) << c.length;
    EXPECT_EQ(reporter.spoken(), std::vector<std::string>{c.spoken}) << c.length;
  }
}

TEST(IoPath, ByteUndefinedInTheCodePageFailsTheConversion)
{
  cTempDeviceRoot root;
  std::string host;
  // Windows-1251 assigns no character to byte 98. The literal is split because the "b" would
  // otherwise be read as another hex digit of the escape.
  EXPECT_FALSE(io_host_path("/Internal Card/a\x98" "b.txt", host));
  EXPECT_EQ(GetLastError(), ERROR_NO_UNICODE_TRANSLATION);

  cRecordingReporter reporter;
  FileDescriptor* file = nullptr;
  EXPECT_EQ(f_open_a(&file, "/Internal Card/a\x98" "b.txt", kCreateForWrite, eIoReportAll),
            -1);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_UNKNOWN_ERROR"});
  // The undefined byte must not simply be dropped, which would create a file under a different
  // name.
  EXPECT_FALSE(root.exists("/Internal Card/ab.txt"));
}

TEST(IoPath, ExistingNamesAreFoundWithoutRegardToCase)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Books/" + kRecordUtf8 + "/Part.MP3", "x");
  // Two names that differ only in case: the first in listing (byte) order is taken.
  root.writeFile("/Internal Card/Books/a.txt", "lower");
  // In byte order "A" (0x41) comes before "a" (0x61), so a request for "a.Txt" is answered with
  // "A.TXT".
  root.writeFile("/Internal Card/Books/A.TXT", "upper");
  struct CaseCase {
    std::string devicePath;
    std::string hostPath;
  };
  // The escaped bytes in the first row are the lower-case Windows-1251 letters of the recording's
  // name, so Cyrillic folders are matched without case as well.
  const CaseCase cases[] = {
      {"/internal card/BOOKS/\xE7\xE0\xEF\xE8\xF1\xFC/part.mp3",
       "/Internal Card/Books/" + kRecordUtf8 + "/Part.MP3"},
      {"\\INTERNAL CARD\\books\\" + kRecordCp1251 + "\\PART.mp3",
       "/Internal Card/Books/" + kRecordUtf8 + "/Part.MP3"},
      // Existing components are found, the new ones are kept as written.
      {"/internal card/books/New/File.txt", "/Internal Card/Books/New/File.txt"},
      {"/Internal Card/Books/", "/Internal Card/Books/"},
      // Only the last name differs: the folder is taken as it stands.
      {"/Internal Card/Books/" + kRecordCp1251 + "/PART.mp3", "/Internal Card/Books/" + kRecordUtf8 + "/Part.MP3"},
      {"/Internal Card/Books/a.Txt", "/Internal Card/Books/A.TXT"},
      {"/Internal Card/books/A.txt", "/Internal Card/Books/A.TXT"},
  };
  for (const CaseCase& c : cases) {
    std::string host;
    ASSERT_TRUE(io_host_path(c.devicePath, host)) << c.devicePath;
    EXPECT_EQ(host, root.root() + c.hostPath) << c.devicePath;
  }
}

TEST(IoPath, CreatedNamesKeepTheirCase)
{
  cTempDeviceRoot root;
  FileDescriptor* file = nullptr;
  // The open finds the existing RUNTIME folder through "runtime" and creates NewFolder on the way
  // to the file.
  ASSERT_EQ(f_open_a(&file, "/Internal Card/runtime/NewFolder/Name.TXT", kCreateForWrite,
                     eIoReportAll),
            1);
  EXPECT_EQ(f_close(file), 1);
  EXPECT_TRUE(root.exists("/Internal Card/RUNTIME/NewFolder/Name.TXT"));
  // A second folder that differs only in case would split the device's files between two places.
  EXPECT_FALSE(root.exists("/Internal Card/runtime"));
}

TEST(IoPath, ParentComponentCannotLeaveTheDeviceRoot)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Books/Part.MP3", "x");
  // What counts is the depth reached on the way: "/a/../../x" goes down one level and up two, so
  // it is refused although it ends in a name.
  const char* const escaping[] = {"/Internal Card/../../etc/passwd", "/..", "\\..\\x",
                                  "/a/../../x"};
  for (const char* path : escaping) {
    // The starting text shows that a refused path leaves the output string alone, and clearing the
    // last error ties the code to this row.
    std::string host = "untouched";
    SetLastError(0);
    EXPECT_FALSE(io_host_path(path, host)) << path;
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND) << path;
    EXPECT_EQ(host, "untouched") << path;
  }
  std::string host;
  EXPECT_FALSE(io_host_path_w(L"/Internal Card/../..", host));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  cRecordingReporter reporter;
  FileDescriptor* file = nullptr;
  // Any result but success will do here; the null file and the last error say why the open failed.
  EXPECT_NE(f_open_a(&file, "/Internal Card/../../etc/passwd", kOpenForRead, eIoReportAll), 1);
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  // Inside the root ".." is resolved before names are matched without regard to case.
  ASSERT_TRUE(io_host_path("/External Card/../internal card/./books/part.mp3", host));
  EXPECT_EQ(host, root.root() + "/Internal Card/Books/Part.MP3");
  ASSERT_TRUE(io_host_path_w(L"/Internal Card/..", host));
  // Climbing back exactly to the device root is allowed and gives the root with a trailing slash.
  EXPECT_EQ(host, root.root() + "/");
  // Only a component that is exactly ".." climbs; "..x" and "..." are ordinary names and are kept.
  EXPECT_TRUE(io_host_path("/Internal Card/..x/...", host));
  EXPECT_EQ(host, root.root() + "/Internal Card/..x/...");
}

}  // namespace
