/*
 * Checks deleting folder trees: what goes, what stays, how steps and failures are counted, and
 * which messages are spoken. Each test builds a tree below a temporary device root, runs a
 * cRecursiveDelete on it and then looks at both the host files and the deleter's counters. Cases
 * that share a loop restore the tree or clear the recorded speech where the run before would
 * disturb them. Links get tests of their own, because what they name has to survive.
 */
#include "storage/win32any/cRecursiveDelete.h"

#include "app/text/cp1251_convert.h"
#include "app/win32any/io_errors.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A file name that fits in a listing of "/Internal Card/T" but makes a full path longer
// than the device allows, so that deleting it fails whoever runs the test.
const std::string kOverlongName(245, 'n');

// One recorded progress call. The first word is not kept, since it carries the address of the
// vector that collects the calls.
struct ProgressCall {
  uint64_t count;
  intptr_t word2;
  intptr_t word3;
};

void recordProgress(uint64_t count, intptr_t word1, intptr_t word2, intptr_t word3)
{
  reinterpret_cast<std::vector<ProgressCall>*>(word1)->push_back({count, word2, word3});
}

class RecursiveDeleteFixture : public testing::Test {
protected:
  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
};

}  // namespace

TEST_F(RecursiveDeleteFixture, DeletesTheTreeWithReadOnlyFilesAndCountsEveryStep)
{
  const struct {
    bool removeSelf;
    bool rootStays;
    uint64_t steps;  // 3 files, 3 folders, and the root when it goes
  } cases[] = {
      {false, true, 6},
      {true, false, 7},
  };
  for (const auto& c : cases) {
    // The tree is written again for each case, because the run before has emptied or removed it.
    m_root.writeFile("/Internal Card/T/a.txt", "a");
    const std::string readOnly = m_root.writeFile("/Internal Card/T/b/c.mp3", "c");
    // Without write permission for anyone, this file checks that a read-only file does not stop
    // the deletion.
    fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    m_root.writeFile(cp1251_to_utf8_str("/Internal Card/T/b/d/\xCA\xED\xE8\xE3\xE0.lgk"), "d");  // "Книга.lgk"
    m_root.makeDir("/Internal Card/T/empty");

    std::vector<ProgressCall> calls;
    cRecursiveDelete deleter(true);
    deleter.setProgressCallback(recordProgress, reinterpret_cast<intptr_t>(&calls), 22, 33);
    EXPECT_TRUE(deleter.Delete("/Internal Card/T/", c.removeSelf, eIoReportAll));

    EXPECT_EQ(m_root.exists("/Internal Card/T"), c.rootStays);
    if (c.rootStays) {
      EXPECT_TRUE(fs::is_empty(m_root.hostPath("/Internal Card/T")));
    }
    EXPECT_EQ(deleter.getProgressCount(), c.steps);
    // Each step has to bring exactly one call, with the count rising by one from 1 and the last
    // two words passed through unchanged.
    ASSERT_EQ(calls.size(), c.steps);
    for (size_t i = 0; i < calls.size(); ++i) {
      EXPECT_EQ(calls[i].count, i + 1);
      EXPECT_EQ(calls[i].word2, 22);
      EXPECT_EQ(calls[i].word3, 33);
    }
    EXPECT_EQ(deleter.getFailureCount(), 0);
    EXPECT_EQ(deleter.getStatus(), cRecursiveScan::eStatusRunning);
    EXPECT_TRUE(m_speech.events().empty());
  }
}

TEST_F(RecursiveDeleteFixture, ExternalCardWorkingFolderStays)
{
  // The "~" folder directly below the card survives, and keeping it does not turn the result into
  // a failure.
  m_root.writeFile("/External Card/~/state.bin", "keep");
  m_root.writeFile("/External Card/Books/a.mp3", "x");
  m_root.writeFile("/External Card/z.txt", "x");
  cRecursiveDelete deleter;
  EXPECT_TRUE(deleter.Delete("/External Card", false, eIoReportQuietMissing));
  EXPECT_EQ(m_root.readFile("/External Card/~/state.bin"), "keep");
  EXPECT_FALSE(m_root.exists("/External Card/Books"));
  EXPECT_FALSE(m_root.exists("/External Card/z.txt"));
}

TEST_F(RecursiveDeleteFixture, DeleteExceptKeepsFilesMatchingAnExclusionWithoutRegardToCase)
{
  const std::string cyrillicFile = cp1251_to_utf8_str("/Internal Card/RUNTIME/CACHE/\xCA\xED\xE8\xE3\xE0.db");  // "Книга.db"
  const struct {
    // An exclusion may be a full path or just a piece of one: the third case gives only the word
    // "книга" in mixed case, and that keeps the file in CACHE.
    std::string exclusion;  // Windows-1251
    std::string kept;       // UTF-8 device path
  } cases[] = {
      {"/Internal Card/RUNTIME/books2.db", "/Internal Card/RUNTIME/books2.db"},
      {"/INTERNAL CARD/runtime/BOOKS2.DB", "/Internal Card/RUNTIME/books2.db"},
      {"\xEA\xCD\xC8\xC3\xC0", cyrillicFile},  // "кНИГА"
  };
  for (const auto& c : cases) {
    m_root.writeFile("/Internal Card/RUNTIME/books2.db", "db");
    m_root.writeFile("/Internal Card/RUNTIME/LOGS/LOG00001.TXT", "log");
    m_root.writeFile(cyrillicFile, "cache");
    m_root.writeFile("/Internal Card/RUNTIME/settings.ini", "ini");

    cRecursiveDelete deleter;
    EXPECT_TRUE(deleter.DeleteExcept("/Internal Card/RUNTIME", {c.exclusion}, eIoReportQuietMissing))
        << c.exclusion;
    EXPECT_TRUE(m_root.exists(c.kept)) << c.exclusion;
    EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/LOGS"));
    EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/settings.ini"));
    // A kept file advances the count like a deleted one, so the total is the same for each
    // exclusion.
    EXPECT_EQ(deleter.getProgressCount(), 6u) << "4 files and 2 folders, kept ones included";
    EXPECT_TRUE(m_speech.events().empty());

    // The exclusions hold for that one call only.
    EXPECT_TRUE(deleter.Delete("/Internal Card/RUNTIME", false, eIoReportQuietMissing));
    // This second deletion also clears the kept file away before the next case.
    EXPECT_FALSE(m_root.exists(c.kept));
  }
}

TEST_F(RecursiveDeleteFixture, MissingFolder)
{
  // The quiet mode treats a missing folder as already deleted and succeeds. The full mode fails
  // and speaks two messages.
  const struct {
    int reportMode;
    bool result;
    std::vector<std::string> spoken;
  } cases[] = {
      {eIoReportQuietMissing, true, {}},
      {eIoReportAll, false, {"MSGID_PATH_NOT_FOUND", "MSGID_FILES_NOT_FOUND"}},
  };
  for (const auto& c : cases) {
    m_speech.clear();
    cRecursiveDelete deleter;
    EXPECT_EQ(deleter.Delete("/Internal Card/None", true, c.reportMode), c.result) << c.reportMode;
    EXPECT_EQ(m_speech.spoken(), c.spoken) << c.reportMode;
  }
}

TEST_F(RecursiveDeleteFixture, ContinueOnErrorGoesOnButStillFails)
{
  // The walk meets a.txt, then the file that cannot be deleted, then z.txt. The failed file counts
  // as a step: stopping there gives 2, going on gives 3, and the result is a failure both times.
  const struct {
    bool continueOnError;
    bool lastFileStays;
    uint64_t steps;
  } cases[] = {
      {false, true, 2},
      {true, false, 3},
  };
  for (const auto& c : cases) {
    m_root.writeFile("/Internal Card/T/a.txt", "a");
    // The name's 245 characters and the 17 of the folder prefix make a path of 262.
    m_root.writeFile("/Internal Card/T/" + kOverlongName, "n");
    m_root.writeFile("/Internal Card/T/z.txt", "z");
    m_speech.clear();
    cRecursiveDelete deleter;
    deleter.setContinueOnError(c.continueOnError);
    EXPECT_FALSE(deleter.Delete("/Internal Card/T", false, eIoReportAll));
    EXPECT_EQ(deleter.getStatus(), cRecursiveScan::eStatusFailed);
    EXPECT_EQ(deleter.getFailureCount(), 1);
    EXPECT_EQ(deleter.getProgressCount(), c.steps);
    EXPECT_FALSE(m_root.exists("/Internal Card/T/a.txt"));
    EXPECT_TRUE(m_root.exists("/Internal Card/T/" + kOverlongName));
    EXPECT_EQ(m_root.exists("/Internal Card/T/z.txt"), c.lastFileStays);
    EXPECT_EQ(m_speech.spoken(), std::vector<std::string>{"MSGID_BAD_PATH_NAME"});
    // The undeletable file is still there, so the test removes the tree itself before the next
    // case.
    m_root.remove("/Internal Card/T");
  }
}

TEST_F(RecursiveDeleteFixture, LinkIsRemovedAndWhatItNamesStaysWhole)
{
  m_root.writeFile("/Internal Card/Outside/keep.txt", "outside");
  m_root.writeFile("/Internal Card/outside.txt", "file");
  m_root.writeFile("/Internal Card/T/a.txt", "a");
  fs::create_directory_symlink(m_root.hostPath("/Internal Card/Outside"), m_root.hostPath("/Internal Card/T/dir"));
  fs::create_symlink(m_root.hostPath("/Internal Card/outside.txt"), m_root.hostPath("/Internal Card/T/file"));

  cRecursiveDelete deleter;
  EXPECT_TRUE(deleter.Delete("/Internal Card/T", true, eIoReportAll));
  EXPECT_FALSE(m_root.exists("/Internal Card/T"));
  EXPECT_EQ(m_root.readFile("/Internal Card/Outside/keep.txt"), "outside");
  EXPECT_EQ(m_root.readFile("/Internal Card/outside.txt"), "file");
  // The three entries are a.txt and the two links; the link to a folder counts as a file because
  // it is removed and not entered.
  EXPECT_EQ(deleter.getFileCount(), 3u) << "each link is one entry";
}

TEST_F(RecursiveDeleteFixture, LinkGivenAsTheTreeIsNeverWalked)
{
  m_root.writeFile("/Internal Card/Outside/keep.txt", "outside");
  const struct {
    bool removeSelf;
    bool linkStays;
    uint64_t steps;
  } cases[] = {
      {false, true, 0},
      {true, false, 1},
  };
  for (const auto& c : cases) {
    fs::create_directory_symlink(m_root.hostPath("/Internal Card/Outside"), m_root.hostPath("/Internal Card/Link"));
    cRecursiveDelete deleter;
    // On POSIX systems a trailing slash makes a link to a folder resolve to that folder, so this
    // spelling is the one that could lead the walk into Outside.
    EXPECT_TRUE(deleter.Delete("/Internal Card/Link/", c.removeSelf, eIoReportAll));
    EXPECT_EQ(m_root.exists("/Internal Card/Link"), c.linkStays);
    EXPECT_EQ(m_root.readFile("/Internal Card/Outside/keep.txt"), "outside");
    // Removing the link itself is the single step; nothing behind it is visited, so the file count
    // stays 0.
    EXPECT_EQ(deleter.getProgressCount(), c.steps);
    EXPECT_EQ(deleter.getFileCount(), 0u);
    // The next case creates the link again, which would throw if it still existed. fs::remove
    // takes away the link and not the folder it names.
    if (c.linkStays) fs::remove(m_root.hostPath("/Internal Card/Link"));
  }
}

TEST_F(RecursiveDeleteFixture, RefusedLinkDoesNotChangeWhatItNames)
{
  if (geteuid() == 0) GTEST_SKIP() << "folder permissions do not hold for root";
  const std::string target = m_root.writeFile("/Internal Card/outside.txt", "file");
  // A permission change made through the link would land on this file, so its mode is set to
  // read-only here and compared after the run.
  fs::permissions(target, fs::perms::owner_read);
  const std::string folder = m_root.makeDir("/Internal Card/T/locked");
  fs::create_symlink(target, folder + "/link");
  // Reading and entering the folder stay possible, but without write permission no entry in it can
  // be removed. The link therefore has to be created before this line.
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);

  cRecursiveDelete deleter;
  EXPECT_FALSE(deleter.Delete("/Internal Card/T", true, eIoReportSilent));
  EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read);
  EXPECT_TRUE(m_root.exists("/Internal Card/T/locked/link"));
  // Write permission has to come back, or the folder's contents could not be cleared away
  // afterwards.
  fs::permissions(folder, fs::perms::owner_all);
}
