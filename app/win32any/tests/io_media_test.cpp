/*
 * Checks how the file layer tells a missing storage medium from a plain file failure. A path's
 * first component is compared with a table of media roots, which is filled by a registered builder
 * or with two defaults when it is empty. The table and the builder outlive a single test, so the
 * fixture resets both after each one.
 */
#include "app/win32any/io_media.h"

#include "app/win32any/file_descriptor.h"
#include "app/win32any/file_listing.h"
#include "app/win32any/media_roots.h"
#include "app/win32any/tests/io_test_support.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class IoMedia : public testing::Test {
protected:
  void TearDown() override
  {
    // The builder may hold references to a test's local variables, as the counting one below does,
    // so it must not stay registered once that test has returned.
    media_roots_set_builder(nullptr);
    media_roots_clear();
  }

  cTempDeviceRoot m_root;
};

TEST_F(IoMedia, RemovedCardIsAMissingMediumForOpenAndStat)
{
  m_root.remove("/External Card");
  const std::vector<std::string> card = {"MSGID_NO_EXTERNAL_CARD"};
  struct ModeCase {
    int mode;
    std::vector<std::string> spoken;
  };
  const ModeCase cases[] = {
      {eIoReportAll, card},
      {eIoReportQuietNoData, card},
      {eIoReportQuietMissing, card},
      {eIoReportCardOnly, card},
      {eIoReportSilent, {}},
  };
  for (const ModeCase& c : cases) {
    cRecordingReporter reporter;
    FileDescriptor* file = nullptr;
    EXPECT_EQ(f_open_a(&file, "/External Card/Books/a.mp3", kCreateForWrite, c.mode), 0);
    EXPECT_EQ(file, nullptr);
    FileStatInfo info {};
    EXPECT_EQ(file_stat("/External Card/Books/a.mp3", &info, c.mode, true), -1);
    // The open and the stat each report for themselves, so the mode's list is expected twice: two
    // card prompts in the speaking modes, none in the silent one.
    std::vector<std::string> twice = c.spoken;
    twice.insert(twice.end(), c.spoken.begin(), c.spoken.end());
    EXPECT_EQ(reporter.spoken(), twice) << "mode " << c.mode;
  }
  // Opening for writing must not bring the removed card back as an ordinary folder.
  EXPECT_FALSE(m_root.exists("/External Card"));
}

TEST_F(IoMedia, PresentMediumKeepsTheOperationsOwnFailure)
{
  cRecordingReporter reporter;
  FileStatInfo info {};
  EXPECT_EQ(file_stat("/External Card/none.mp3", &info, eIoReportAll, false), 0);
  // The card is present here, so the prompt is about the file and not about the card.
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_FILES_NOT_FOUND"});
}

TEST_F(IoMedia, RootsMatchByPrefixAndKeepTheLastError)
{
  m_root.makeDir("/Internal Cardx");
  struct PathCase {
    const char* path;
    bool missing;
    bool spoken;
  };
  const PathCase cases[] = {
      {"/Internal Card/RUNTIME/x", false, false},
      {"/Internal Cardx/x", false, false},      // its own folder exists
      {"/Internal Cardy/x", true, true},        // the whole first component is searched
      {"/Elsewhere/x", true, false},            // on no known medium
      {"\\Internal Card\\x", false, false},     // either separator names the medium
      {"\\Internal Cardy\\x", true, true},
  };
  for (const PathCase& c : cases) {
    cRecordingReporter reporter;
    // Set again for each row, because the check must hand back the caller's error whether or not
    // it speaks.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(io_media_missing(c.path, eIoReportAll), c.missing) << c.path;
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << c.path;
    EXPECT_EQ(reporter.spoken().size(), c.spoken ? 1u : 0u) << c.path;
  }
}

TEST_F(IoMedia, EmptyTableIsBuiltThroughTheRegisteredBuilder)
{
  int builds = 0;
  media_roots_clear();
  media_roots_set_builder([&builds] {
    ++builds;
    // The builder spoils the last error on purpose; the caller's ERROR_PATH_NOT_FOUND must still
    // be there after the check.
    SetLastError(ERROR_ACCESS_DENIED);
    media_roots_add("/Internal Card");
    media_roots_add("/USB Disk");
  });
  SetLastError(ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(io_media_missing("/External Card/x", eIoReportSilent));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(builds, 1);
  EXPECT_EQ(media_roots(), (std::vector<std::string>{"/Internal Card", "/USB Disk"}));
  // Being in the table is not enough: this root was added but has no folder, so it counts as
  // missing.
  EXPECT_TRUE(io_media_missing("/USB Disk/x", eIoReportSilent));
  EXPECT_FALSE(io_media_missing("/Internal Card/x", eIoReportSilent));
  EXPECT_EQ(builds, 1);
}

TEST_F(IoMedia, DefaultTableAndItsLimits)
{
  media_roots_clear();
  EXPECT_FALSE(io_media_missing("/External Card/x", eIoReportSilent));
  EXPECT_EQ(media_roots(), (std::vector<std::string>{"/Internal Card", "/External Card"}));
  EXPECT_FALSE(media_roots_add(""));
  // The slash and 259 letters make 260 characters, which is refused.
  EXPECT_FALSE(media_roots_add("/" + std::string(259, 'r')));
  // The two default roots already take up places, so filling starts at index 2 and the next
  // addition after the loop must fail.
  for (size_t i = media_roots().size(); i < MEDIA_ROOTS_MAX; ++i) {
    EXPECT_TRUE(media_roots_add("/Root" + std::to_string(i)));
  }
  EXPECT_FALSE(media_roots_add("/OneTooMany"));
}

}  // namespace
