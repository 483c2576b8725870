/*
 * Creates, deletes, copies, moves and classifies files and folders on a temporary device root,
 * then compares the result code, the spoken messages and what is left on disk. A result of 1 is
 * success, while 0 and -1 are kept apart because operations use them for different failures. Where
 * one reporter spans several calls, its messages are expected in call order. Report modes can
 * silence a failure, and for deleting and removing, the quiet-missing mode also turns a missing
 * target into success.
 */
#include "app/win32any/file_ops.h"

#include "app/win32any/file_io_str.h"
#include "app/win32any/tests/io_test_support.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CreateDirTree, CreatesEveryFolderBelowTheStorageRoot)
{
  cTempDeviceRoot root;
  struct TreeCase {
    std::string path;
    bool skipLast;
    int result;
    const char* created;   // device path that exists afterwards, or null
    const char* absent;    // device path that must not exist afterwards, or null
  };
  // With the last part skipped, a bare storage root leaves nothing to create and gives 0. Skipping
  // also suits a path that ends in a file name: only the folders above file.txt appear. The last
  // path is 267 characters long and is refused with 0, without a spoken message. All rows share
  // one root, so each uses folder names of its own.
  const TreeCase cases[] = {
      {"/Internal Card", false, 1, nullptr, nullptr},
      {"/Internal Card", true, 0, nullptr, nullptr},
      {"/Internal Card/a/b/c", false, 1, "/Internal Card/a/b/c", nullptr},
      {"/Internal Card/d/e/file.txt", true, 1, "/Internal Card/d/e", "/Internal Card/d/e/file.txt"},
      {"\\Internal Card\\f\\g", false, 1, "/Internal Card/f/g", nullptr},
      {"/Internal Card/h/", false, 1, "/Internal Card/h", nullptr},
      {"/External Card/" + std::string(250, 'x') + "/y", false, 0, nullptr, nullptr},
  };
  for (const TreeCase& c : cases) {
    cRecordingReporter reporter;
    EXPECT_EQ(create_dir_tree_a(c.path.c_str(), c.skipLast, eIoReportAll, true), c.result)
        << c.path;
    if (c.created != nullptr) {
      EXPECT_TRUE(root.exists(c.created)) << c.path;
    }
    if (c.absent != nullptr) {
      EXPECT_FALSE(root.exists(c.absent)) << c.path;
    }
    EXPECT_TRUE(reporter.spoken().empty()) << c.path;
  }
  // The variant without the _a ending is checked for the same effect.
  EXPECT_EQ(create_dir_tree("/Internal Card/s/t", false, eIoReportAll, true), 1);
  EXPECT_TRUE(root.exists("/Internal Card/s/t"));
}

TEST(CreateDirTree, NeverCreatesAMissingStorageRoot)
{
  cTempDeviceRoot root;
  // With the card's root gone, the call must fail with -1 and not make an ordinary folder in its
  // place, which would look like a card that is present. The logged code 3 is the Windows error
  // for a path not found.
  root.remove("/External Card");
  cRecordingReporter reporter;
  cLogCapture log;
  EXPECT_EQ(create_dir_tree_a("/External Card/Books/New", false, eIoReportAll, true), -1);
  EXPECT_FALSE(root.exists("/External Card"));
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_PATH_NOT_FOUND"});
  EXPECT_TRUE(log.contains("function CreateDirectoryA failed with win32 code 3"));
}

TEST(CreateDirTree, AFileInTheWayIsReported)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/blocker", "x");
  cRecordingReporter reporter;
  // The file itself counts as existing; the folder below it has no path.
  EXPECT_EQ(create_dir_tree_a("/Internal Card/blocker/sub", false, eIoReportAll, false), -1);
  EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_PATH_NOT_FOUND"});
}

TEST(DeleteAndRemove, MissingTargetsCountAsDoneOnlyInMode2)
{
  cTempDeviceRoot root;
  struct RemoveCase {
    int mode;
    int result;
    std::vector<std::string> spoken;
  };
  // The modes differ in more than speech: quiet-missing gives 1 for a target that is already gone,
  // while silent mode gives 0 and merely says nothing.
  const RemoveCase cases[] = {
      {eIoReportQuietMissing, 1, {}},
      {eIoReportAll, 0, {"MSGID_FILES_NOT_FOUND"}},
      {eIoReportSilent, 0, {}},
  };
  for (const RemoveCase& c : cases) {
    cRecordingReporter reporter;
    EXPECT_EQ(delete_file_a("/Internal Card/gone.txt", c.mode, true), c.result) << c.mode;
    EXPECT_EQ(remove_dir_a("/Internal Card/gone", c.mode, true), c.result) << c.mode;
    // Both calls in a pass report on their own, so the expected messages are the row's list twice
    // over: two for the reporting mode, none for the others.
    std::vector<std::string> twice = c.spoken;
    twice.insert(twice.end(), c.spoken.begin(), c.spoken.end());
    EXPECT_EQ(reporter.spoken(), twice) << c.mode;
  }
}

TEST(DeleteAndRemove, DeletesFilesAndEmptyFoldersOnly)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/full/file.txt", "x");
  cRecordingReporter reporter;
  // A folder with content is not removed, and deleting it as a file is denied. Once its file is
  // gone, the same remove call succeeds, so the order of these steps matters.
  EXPECT_EQ(remove_dir_a("/Internal Card/full", eIoReportAll, true), 0);
  EXPECT_EQ(delete_file_a("/Internal Card/full", eIoReportAll, true), 0);
  EXPECT_EQ(reporter.spoken(),
            (std::vector<std::string>{"MSGID_DIR_NOT_EMPTY", "MSGID_FILE_ACCESS_DENIED"}));
  EXPECT_EQ(delete_file("/Internal Card/full/file.txt", eIoReportAll, true), 1);
  EXPECT_EQ(remove_dir_a("/Internal Card/full", eIoReportAll, true), 1);
  EXPECT_FALSE(root.exists("/Internal Card/full"));
}

TEST(IsDirectory, AnswersForFoldersFilesAndMissingPaths)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/f.txt", "x");
  struct KindCase {
    const char* path;
    int mode;
    bool folder;
    bool file;
    size_t spoken;
  };
  // Each path is asked about twice, as a folder and as a file, so a missing one is spoken twice in
  // the reporting mode. An existing path of the other kind is a plain no, without a message.
  const KindCase cases[] = {
      {"/Internal Card", eIoReportQuietMissing, true, false, 0},
      {"/Internal Card/f.txt", eIoReportQuietMissing, false, true, 0},
      {"/Internal Card/none", eIoReportQuietMissing, false, false, 0},
      {"/Internal Card/none", eIoReportQuietNoData, false, false, 0},
      {"/Internal Card/none", eIoReportAll, false, false, 2},
  };
  for (const KindCase& c : cases) {
    cRecordingReporter reporter;
    EXPECT_EQ(is_directory_a(c.path, c.mode, true), c.folder) << c.path;
    EXPECT_EQ(is_regular_file(c.path, c.mode, true), c.file) << c.path;
    EXPECT_EQ(reporter.spoken().size(), c.spoken) << c.path << " mode " << c.mode;
  }
  // The path is written in small letters while the folder is not, so the lookup has to ignore case
  // as Windows does.
  EXPECT_TRUE(is_directory("/internal card/runtime"));
  EXPECT_FALSE(is_directory("/Internal Card/none"));
}

TEST(CopyAndMove, CopyReplacesOnlyWhenAllowedAndMoveRefusesAnExistingTarget)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/a.txt", "new");
  root.writeFile("/Internal Card/b.txt", "old");
  cRecordingReporter reporter;
  // The third argument true forbids replacing: the result is 0 and b.txt still reads "old". The
  // same call with false overwrites it.
  EXPECT_EQ(copy_file("/Internal Card/a.txt", "/Internal Card/b.txt", true, eIoReportAll, true),
            0);
  EXPECT_EQ(root.readFile("/Internal Card/b.txt"), "old");
  EXPECT_EQ(copy_file("/Internal Card/a.txt", "/Internal Card/b.txt", false, eIoReportAll, true),
            1);
  EXPECT_EQ(root.readFile("/Internal Card/b.txt"), "new");
  EXPECT_EQ(copy_file("/Internal Card/none.txt", "/Internal Card/c.txt", false, eIoReportAll,
                      true),
            0);
  EXPECT_FALSE(root.exists("/Internal Card/c.txt"));

  // A move onto an existing name gives -1, where the refused copy gave 0. The source survives the
  // refusal, which lets the next line move the same file to a free name.
  EXPECT_EQ(move_file("/Internal Card/a.txt", "/Internal Card/b.txt"), -1);
  EXPECT_EQ(move_file("/Internal Card/a.txt", "/Internal Card/RUNTIME/moved.txt"), 1);
  EXPECT_EQ(root.readFile("/Internal Card/RUNTIME/moved.txt"), "new");
  EXPECT_FALSE(root.exists("/Internal Card/a.txt"));
  EXPECT_EQ(reporter.spoken(), (std::vector<std::string>{"MSGID_PATH_EXISTS",
                                                         "MSGID_FILES_NOT_FOUND",
                                                         "MSGID_PATH_EXISTS"}));
}

TEST(CopyAndMove, FailedReplacementKeepsTheOldFile)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/dir");
  root.writeFile("/Internal Card/keep.txt", "keep");
  // Replacing is allowed here, but the source is a folder and cannot be copied. The old file must
  // still be whole, so it may not be removed or emptied before the copy has succeeded.
  EXPECT_FALSE(win_copy_file_a("/Internal Card/dir", "/Internal Card/keep.txt", FALSE));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(root.readFile("/Internal Card/keep.txt"), "keep");
}

}  // namespace
