/*
 * Checks how the next free numbered name in a folder is found: existing entries are read with a
 * scanf template, and the highest number plus one is printed with a sprintf template into the
 * caller's buffer. The tests prepare a temporary device folder, then compare the number, the full
 * path and the log line.
 */
#include "app/win32any/numbered_names.h"

#include "app/win32any/tests/io_test_support.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Both templates use the Windows-1251 spelling, although the files are created under UTF-8 host
// names. The print template pads to five digits, so 8 becomes "00008".
const std::string kScan = kRecordCp1251 + " %5u.";
const std::string kPrint = kRecordCp1251 + " %5.5u.mp3";

TEST(SeekNextFilename, NextNumberAfterTheHighestFound)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/Empty");
  root.writeFile("/Internal Card/R/" + kRecordUtf8 + " 00003.mp3", "x");
  root.writeFile("/Internal Card/R/" + kRecordUtf8 + " 00007.mp3", "x");
  root.writeFile("/Internal Card/R/other 00009.mp3", "x");
  root.makeDir("/Internal Card/R/" + kRecordUtf8 + " 00020.mp3");
  struct SeekCase {
    const char* folder;
    bool countFolders;
    unsigned number;
  };
  // In folder R the files go up to 7, which gives 8; "other 00009" does not fit the template.
  // Counting folders brings in the one numbered 20 and gives 21. An empty or a missing folder
  // starts at 1.
  const SeekCase cases[] = {
      {"/Internal Card/Empty", false, 1},
      {"/Internal Card/Missing", false, 1},
      {"/Internal Card/R", false, 8},
      {"/Internal Card/R", true, 21},
  };
  for (const SeekCase& c : cases) {
    cLogCapture log;
    char buffer[260] = {};
    unsigned number = 0;
    ASSERT_TRUE(seek_next_filename(c.folder, kScan.c_str(), kPrint.c_str(), c.countFolders,
                                   buffer, sizeof buffer, &number))
        << c.folder;
    EXPECT_EQ(number, c.number) << c.folder;
    char expected[260];
    std::snprintf(expected, sizeof expected, "%s/%s %5.5u.mp3", c.folder, kRecordCp1251.c_str(),
                  c.number);
    EXPECT_STREQ(buffer, expected);
    EXPECT_TRUE(log.contains(std::string("result: ") + expected));
  }
}

TEST(SeekNextFilename, FoldersNumberedLikeExports)
{
  cTempDeviceRoot root;
  root.makeDir("/External Card/RECORDS1");
  root.makeDir("/External Card/RECORDS4");
  root.writeFile("/External Card/RECORDS9", "a file, not counted");
  char buffer[64];
  unsigned number = 0;
  ASSERT_TRUE(seek_next_filename("/External Card", "RECORDS%u", "RECORDS%u", true, buffer,
                                 sizeof buffer, &number));
  // The highest number decides and gaps stay open: folders 1 and 4 give 5, not 2.
  EXPECT_EQ(number, 5u);
  EXPECT_STREQ(buffer, "/External Card/RECORDS5");
}

TEST(SeekNextFilename, NameThatDoesNotFitFails)
{
  cTempDeviceRoot root;
  const std::string full = "/Internal Card/RECORDS1";  // 23 characters
  struct SizeCase {
    size_t size;
    bool fits;
  };
  // The terminating zero needs room too, so 24 bytes are enough and 23 are not.
  const SizeCase cases[] = {{full.size() + 1, true}, {full.size(), false}, {10, false}};
  for (const SizeCase& c : cases) {
    cLogCapture log;
    std::string buffer(c.size, '\0');
    // The value 77 must survive a failure, which shows that the number is written only when the
    // name fits.
    unsigned number = 77;
    EXPECT_EQ(seek_next_filename("/Internal Card", "RECORDS%u", "RECORDS%u", true, buffer.data(),
                                 c.size, &number),
              c.fits)
        << c.size;
    EXPECT_EQ(number, c.fits ? 1u : 77u);
    EXPECT_EQ(log.contains("seek_next_filename(directory=/Internal Card, scanf_template=RECORDS%u "
                           "sprintf_template=RECORDS%u) ERROR: insufficient buffer"),
              !c.fits)
        << c.size;
  }
}

}  // namespace
