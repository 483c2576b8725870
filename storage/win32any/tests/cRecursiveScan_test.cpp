/*
 * Checks the folder walk of cRecursiveScan against a small tree built under a temporary device
 * root. A recording subclass turns the enter, leave and file hooks into text lines, so one list
 * comparison covers order, arguments and sizes together. The tests then hold those lines against
 * the scan's counters and status for a full walk, a walk stopped by a hook, a missing root, a
 * skipped folder and a folder that cannot be listed.
 */
#include "storage/win32any/cRecursiveScan.h"

#include "app/win32any/io_errors.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every call as one line and can stop at a chosen entry name.
class cRecordingScan : public cRecursiveScan {
public:
  std::vector<std::string> calls;
  // Left empty, the stop names match no entry of the tree, so the walk runs to its end.
  std::string stopAtFile;
  std::string stopAtEnter;

protected:
  bool OnDirEnter(const std::string& relativePath, const std::string& name, const std::string& fullPath) override
  {
    // The line is stored before the name is tested, so a refused entry still shows up as the last
    // call.
    calls.push_back("enter [" + relativePath + "] " + name + " " + fullPath);
    return name != stopAtEnter;
  }

  bool OnDirLeave(const std::string& relativePath, const std::string& name, const std::string& fullPath) override
  {
    calls.push_back("leave [" + relativePath + "] " + name + " " + fullPath);
    return true;
  }

  bool OnFile(const std::string& relativePath, const std::string& name, const std::string& fullPath,
              uint64_t size) override
  {
    calls.push_back("file [" + relativePath + "] " + name + " " + fullPath + " " + std::to_string(size));
    return name != stopAtFile;
  }
};

class RecursiveScanFixture : public testing::Test {
protected:
  RecursiveScanFixture()
  {
    // The sizes 5, 3, 1 and 0 add up to the 9 bytes expected below; f.txt has no data and must
    // still count as a file.
    m_root.writeFile("/Internal Card/T/a.txt", "12345");
    m_root.writeFile("/Internal Card/T/b/c.mp3", "123");
    m_root.writeFile("/Internal Card/T/b/d/e.lgk", "1");
    m_root.makeDir("/Internal Card/T/b/empty");
    m_root.writeFile("/Internal Card/T/f.txt", "");
  }

  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
};

}  // namespace

TEST_F(RecursiveScanFixture, WalksDepthFirstInListingOrder)
{
  cRecordingScan scan;
  // The root is given with a trailing slash here and without one in the next run; the recorded
  // full paths must not show a doubled separator.
  ASSERT_TRUE(scan.run("/Internal Card/T/", eIoReportQuietNoData, 2));
  const std::vector<std::string> expected = {
      "file [] a.txt /Internal Card/T/a.txt 5",
      "enter [] b /Internal Card/T/b",
      "file [b] c.mp3 /Internal Card/T/b/c.mp3 3",
      "enter [b] d /Internal Card/T/b/d",
      "file [b/d] e.lgk /Internal Card/T/b/d/e.lgk 1",
      "leave [b] d /Internal Card/T/b/d",
      "enter [b] empty /Internal Card/T/b/empty",
      "leave [b] empty /Internal Card/T/b/empty",
      "leave [] b /Internal Card/T/b",
      "file [] f.txt /Internal Card/T/f.txt 0",
  };
  EXPECT_EQ(scan.calls, expected);
  EXPECT_EQ(scan.getFileCount(), 4u);
  // The three folders are b, d and empty; the root itself is not counted.
  EXPECT_EQ(scan.getFolderCount(), 3u);
  EXPECT_EQ(scan.getByteCount(), 9u);
  EXPECT_EQ(scan.getStatus(), cRecursiveScan::eStatusRunning);

  // Counters add up over runs of one object.
  ASSERT_TRUE(scan.run("/Internal Card/T/b/d", eIoReportQuietNoData, 2));
  // The second run finds just e.lgk with its one byte: 4 + 1 files and 9 + 1 bytes.
  EXPECT_EQ(scan.getFileCount(), 5u);
  EXPECT_EQ(scan.getByteCount(), 10u);
}

TEST_F(RecursiveScanFixture, FalseFromAnOperationStopsTheWalk)
{
  const struct {
    std::string stopAtFile;
    std::string stopAtEnter;
    std::string lastCall;
    uint32_t files;
  } cases[] = {
      {"c.mp3", "", "file [b] c.mp3 /Internal Card/T/b/c.mp3 3", 1},
      {"", "d", "enter [b] d /Internal Card/T/b/d", 2},
  };
  for (const auto& c : cases) {
    cRecordingScan scan;
    scan.stopAtFile = c.stopAtFile;
    scan.stopAtEnter = c.stopAtEnter;
    EXPECT_FALSE(scan.run("/Internal Card/T", eIoReportQuietNoData, 2));
    ASSERT_FALSE(scan.calls.empty());
    EXPECT_EQ(scan.calls.back(), c.lastCall);
    EXPECT_EQ(scan.getFileCount(), c.files) << "the refused file is not counted";
    // In the second case b was entered but not yet left, and the count is still 0: entering a
    // folder is not enough to count it.
    EXPECT_EQ(scan.getFolderCount(), 0u);
  }
}

TEST_F(RecursiveScanFixture, MissingRootIsAnEmptyWalk)
{
  cRecordingScan scan;
  EXPECT_TRUE(scan.run("/Internal Card/None", eIoReportQuietMissing, 2));
  EXPECT_TRUE(scan.calls.empty());
  EXPECT_EQ(scan.getStatus(), cRecursiveScan::eStatusRunning);
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(RecursiveScanFixture, ExternalCardWorkingFolderIsNeverEntered)
{
  // Only the ~ directly under the card is skipped; the one inside book is walked like other
  // folders, which is why two folders are counted.
  m_root.writeFile("/External Card/~/keep.bin", "x");
  m_root.writeFile("/External Card/book/~/inner.mp3", "yy");
  cRecordingScan scan;
  ASSERT_TRUE(scan.run("/External Card", eIoReportQuietNoData, 2));
  const std::vector<std::string> expected = {
      "enter [] book /External Card/book",
      "enter [book] ~ /External Card/book/~",
      "file [book/~] inner.mp3 /External Card/book/~/inner.mp3 2",
      "leave [book] ~ /External Card/book/~",
      "leave [] book /External Card/book",
  };
  EXPECT_EQ(scan.calls, expected);
  EXPECT_EQ(scan.getFolderCount(), 2u);
}

TEST_F(RecursiveScanFixture, ListingFailureFailsTheRun)
{
  // A sub-folder whose path is longer than the device allows cannot be listed.
  const std::string longName(250, 'n');
  // The folder's path comes to 19 + 250 = 269 characters.
  m_root.writeFile("/Internal Card/T/b/" + longName + "/x.txt", "x");
  cRecordingScan scan;
  EXPECT_FALSE(scan.run("/Internal Card/T", eIoReportSilent, 2));
  EXPECT_EQ(scan.getStatus(), cRecursiveScan::eStatusFailed);
  // The enter hook runs before the folder is listed, so the failing folder is the last line and
  // has no leave line.
  EXPECT_EQ(scan.calls.back(), "enter [b] " + longName + " /Internal Card/T/b/" + longName);
}
