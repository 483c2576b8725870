// Files that must outlive a power cut: FlushFileBuffers reaches the medium, a durable move
// syncs the file before its new name and the folders after it, replacing only when asked; a
// copy and a written text file take their name only once whole and synced, and a new folder's
// name is synced in the folder above.
#include "app/win32any/durable_files.h"

#include "app/win32any/file_descriptor.h"
#include "app/win32any/plain_files.h"
#include "app/win32any/tests/io_test_support.h"
#include "app/win32any/tests/sync_recorder.h"
#include "app/win32any/win_files.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kTmp = "/Internal Card/RUNTIME/RECORDS/REC.tmp";
// The calls under test take device paths in Windows-1251 bytes, while the temporary root is
// checked through UTF-8 names, so each path with a Cyrillic part is kept in both spellings. The
// two must name the same file, or a check would look at a name the call did not touch.
const std::string kTarget = "/Internal Card/RUNTIME/RECORDS/" + kRecordCp1251 + "/" + kRecordCp1251 + " 00001.mp3";
const std::string kTargetUtf8 = "/Internal Card/RUNTIME/RECORDS/" + kRecordUtf8 + "/" + kRecordUtf8 + " 00001.mp3";

// The list of syncs is read twice: it must be empty after the write and hold one entry after the
// flush and the close. A sync made too early, by opening or writing, would fail the first check.
TEST(DurableFiles, FlushFileBuffersSyncsTheOpenFileAfterItsLastWrite)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME/RECORDS");
  cSyncRecorder recorder;
  FileDescriptor* file = nullptr;
  ASSERT_EQ(f_open_a(&file, kTmp.c_str(), kCreateForWrite, eIoReportAll), 1);
  ASSERT_EQ(f_write(file, "frames", 6, nullptr), 1);
  EXPECT_TRUE(recorder.syncs().empty()) << "a write alone is not on the medium";
  EXPECT_EQ(f_flush(file), 1);
  EXPECT_EQ(f_close(file), 1);
  const auto syncs = recorder.syncs();
  // Exactly one entry shows that closing adds no sync of its own. Its size of 6 is the length of
  // "frames", so the sync came when the whole write was already in the file.
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_EQ(syncs[0].hostPath, root.hostPath(kTmp));
  EXPECT_FALSE(syncs[0].folder);
  EXPECT_EQ(syncs[0].size, 6);
}

TEST(DurableFiles, AMoveSyncsTheFileThenBothFoldersAndReplacesOnlyWhenAsked)
{
  struct Case {
    const char* name;
    bool targetThere;
    bool replace;
    bool moved;
  } cases[] = {
      {"a new name", false, false, true},
      {"a name in use, kept", true, false, false},
      {"a name in use, replaced", true, true, true},
      {"a new name with replacing allowed", false, true, true},
  };
  // Each case gets its own root, reporter and recorder, so neither files nor messages carry over
  // from the case before.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cTempDeviceRoot root;
    cRecordingReporter reporter;
    cLogCapture log;
    root.writeFile(kTmp, "new");
    if (c.targetThere) {
      root.writeFile(kTargetUtf8, "old");
    } else {
      // With no old target the folder still has to be there, so that the cases differ only in
      // whether the name is taken.
      root.makeDir("/Internal Card/RUNTIME/RECORDS/" + kRecordUtf8);
    }
    cSyncRecorder recorder;
    // Only a result of 1 counts as moved; the refused case accepts whatever other value comes
    // back.
    EXPECT_EQ(move_file_durable(kTmp, kTarget, c.replace) == 1, c.moved);
    const auto syncs = recorder.syncs();
    if (!c.moved) {
      EXPECT_EQ(root.readFile(kTmp), "new") << "the file stays where it was";
      EXPECT_EQ(root.readFile(kTargetUtf8), "old");
      EXPECT_EQ(reporter.spoken(), std::vector<std::string>{"MSGID_PATH_EXISTS"});
      continue;
    }
    EXPECT_FALSE(root.exists(kTmp));
    EXPECT_EQ(root.readFile(kTargetUtf8), "new");
    // At least three syncs are asked for, and only the first and the last two are pinned down, so
    // further ones in between are allowed. With exactly three, the file is entry 0, the target
    // folder entry 1 and the source folder entry 2.
    ASSERT_GE(syncs.size(), 3u);
    // Its bytes first, under the old name; then the new name in its folder, and the old
    // name's removal in the other.
    EXPECT_EQ(syncs.front().hostPath, root.hostPath(kTmp));
    EXPECT_FALSE(syncs.front().folder);
    EXPECT_EQ(syncs.front().size, 3);
    // The folder with the new name comes before the folder that loses the old one. In the reverse
    // order, a power cut between the two could leave the removal lasting and the new name not.
    EXPECT_EQ(syncs[syncs.size() - 2].hostPath, root.hostPath("/Internal Card/RUNTIME/RECORDS/" + kRecordUtf8));
    EXPECT_TRUE(syncs[syncs.size() - 2].folder);
    EXPECT_EQ(syncs.back().hostPath, root.hostPath("/Internal Card/RUNTIME/RECORDS"));
    EXPECT_TRUE(syncs.back().folder);
    EXPECT_TRUE(reporter.spoken().empty());
  }
}

// Here neither the source file nor the target's folder exists. The failure must be spoken and
// logged under the name MoveFileA, and no folder may be synced for a move that did not happen.
TEST(DurableFiles, AMissingFileIsReportedAndNothingIsSynced)
{
  cTempDeviceRoot root;
  cRecordingReporter reporter;
  cLogCapture log;
  root.makeDir("/Internal Card/RUNTIME/RECORDS");
  cSyncRecorder recorder;
  EXPECT_NE(move_file_durable(kTmp, kTarget, false, eIoReportAll), 1);
  EXPECT_TRUE(recorder.syncs().empty());
  EXPECT_FALSE(reporter.spoken().empty());
  EXPECT_TRUE(log.contains("MoveFileA"));
}

// The names in a host folder.
std::vector<std::string> namesIn(const std::string& hostFolder)
{
  std::vector<std::string> names;
  // Every entry directly in the folder is taken, dot files included, so a leftover temporary file
  // shows up whatever it is called.
  for (const auto& entry : std::filesystem::directory_iterator(hostFolder)) names.push_back(entry.path().filename());
  // Directory iteration has no fixed order; sorting makes the result comparable with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

// While it lives, this process cannot grow a file past `bytes` (a full card, as the file layer
// meets it: the write fails with an error instead of a signal).
class cFileSizeLimit {
public:
  explicit cFileSizeLimit(rlim_t bytes)
  {
    ::getrlimit(RLIMIT_FSIZE, &m_saved);
    // The default action of SIGXFSZ ends the process, which would take the whole test run down.
    // With the signal ignored, the write that passes the limit returns an error.
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. An unprivileged process cannot raise a hard limit again, so
    // lowering that one too would keep the destructor from restoring the old state.
    const rlimit limit{bytes, m_saved.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  // The limit goes back first and the signal handler second, so the default action is not in force
  // while the low limit still is.
  ~cFileSizeLimit()
  {
    ::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }
  // The saved limit and handler belong to the whole process; a copy would restore them a second
  // time, at the end of its own life.
  cFileSizeLimit(const cFileSizeLimit&) = delete;
  cFileSizeLimit& operator=(const cFileSizeLimit&) = delete;

private:
  rlimit m_saved{};
  void (*m_handler)(int) = SIG_DFL;
};

const std::string kSource = "/Internal Card/RUNTIME/RECORDS/source.mp3";
const std::string kCardFolder = "/External Card/RECORDS1";
const std::string kCopy = kCardFolder + "/" + kRecordCp1251 + " 00001.mp3";
const std::string kCopyUtf8 = kCardFolder + "/" + kRecordUtf8 + " 00001.mp3";

// Each pass pairs the flag with a matching start: TRUE with no target, FALSE with an old one to
// replace.
TEST(DurableFiles, ACopyIsWholeAndSyncedBeforeItTakesItsNameAndItsFolderAfter)
{
  for (const BOOL failIfExists : {TRUE, FALSE}) {
    SCOPED_TRACE(failIfExists ? "a new file" : "replacing");
    cTempDeviceRoot root;
    const std::string frames(100000, 'f');
    root.writeFile(kSource, frames);
    if (failIfExists) {
      root.makeDir(kCardFolder);
    } else {
      root.writeFile(kCopyUtf8, "old");
    }
    // The callback runs at each sync and its answer is kept as that entry's note, which shows what
    // the target's name held at that moment and not just at the end.
    cSyncRecorder recorder([&] { return root.exists(kCopyUtf8) ? root.readFile(kCopyUtf8) : "<none>"; });
    ASSERT_TRUE(win_copy_file_a(kSource.c_str(), kCopy.c_str(), failIfExists));
    EXPECT_EQ(root.readFile(kCopyUtf8), frames);
    const auto syncs = recorder.syncs();
    // Two syncs and no more: the finished data, then the folder. By the second one the note is
    // already all 100000 bytes, so the name was taken between them.
    ASSERT_EQ(syncs.size(), 2u);
    EXPECT_FALSE(syncs[0].folder);
    EXPECT_NE(syncs[0].hostPath, root.hostPath(kCopyUtf8)) << "synced under a name of its own";
    EXPECT_EQ(syncs[0].size, static_cast<long long>(frames.size()));
    EXPECT_EQ(syncs[0].note, failIfExists ? "<none>" : "old") << "the target's name waits for the whole copy";
    EXPECT_TRUE(syncs[1].folder);
    EXPECT_EQ(syncs[1].hostPath, root.hostPath(kCardFolder));
    EXPECT_EQ(syncs[1].note, frames);
    // The name used while copying must be gone, leaving the target as the folder's only entry.
    EXPECT_EQ(namesIn(root.hostPath(kCardFolder)), std::vector<std::string>{kRecordUtf8 + " 00001.mp3"});
  }
}

TEST(DurableFiles, ACopyThatFailsPartWayLeavesNothingOfItselfAndTheOldFileWhole)
{
  for (const BOOL failIfExists : {TRUE, FALSE}) {
    SCOPED_TRACE(failIfExists ? "a new file" : "replacing");
    cTempDeviceRoot root;
    root.writeFile(kSource, std::string(200000, 'f'));
    if (failIfExists) {
      root.makeDir(kCardFolder);
    } else {
      root.writeFile(kCopyUtf8, "old");
    }
    cSyncRecorder recorder;
    {
      // The source of 200000 bytes is written before the limit applies, so only the copy meets it,
      // at 50000 bytes, a quarter of the way. The inner block lifts the limit before the checks
      // run.
      const cFileSizeLimit full(50000);
      EXPECT_FALSE(win_copy_file_a(kSource.c_str(), kCopy.c_str(), failIfExists));
    }
    // The error must outlast the cleanup of the partial file, which also makes system calls, or
    // the caller would see a failure without a cause.
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
    EXPECT_TRUE(recorder.syncs().empty()) << "nothing of a failed copy is made lasting";
    const std::vector<std::string> left = failIfExists ? std::vector<std::string>{}
                                                       : std::vector<std::string>{kRecordUtf8 + " 00001.mp3"};
    EXPECT_EQ(namesIn(root.hostPath(kCardFolder)), left) << "no half copy, under any name";
    if (!failIfExists) EXPECT_EQ(root.readFile(kCopyUtf8), "old");
  }
}

// With TRUE and a target in place the copy is refused with ERROR_FILE_EXISTS. The folder is listed
// as well, to show that no temporary file was left beside the old one.
TEST(DurableFiles, ACopyOntoAFileToKeepWritesNothing)
{
  cTempDeviceRoot root;
  cRecordingReporter reporter;
  root.writeFile(kSource, "frames");
  root.writeFile(kCopyUtf8, "old");
  cSyncRecorder recorder;
  EXPECT_FALSE(win_copy_file_a(kSource.c_str(), kCopy.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_TRUE(recorder.syncs().empty());
  EXPECT_EQ(namesIn(root.hostPath(kCardFolder)), std::vector<std::string>{kRecordUtf8 + " 00001.mp3"});
  EXPECT_EQ(root.readFile(kCopyUtf8), "old");
}

TEST(DurableFiles, ANewFolderAndAWrittenTextAreNamedOnTheMedium)
{
  cTempDeviceRoot root;
  cSyncRecorder recorder;
  // A folder's name is an entry in its parent, so the one sync expected is on "/External Card" and
  // not on the new folder itself.
  ASSERT_TRUE(win_create_directory_a(kCardFolder.c_str()));
  auto syncs = recorder.syncs();
  ASSERT_EQ(syncs.size(), 1u);
  EXPECT_TRUE(syncs[0].folder);
  EXPECT_EQ(syncs[0].hostPath, root.hostPath("/External Card"));

  root.writeFile("/External Card/wifi.ini", "[old]");
  ASSERT_TRUE(write_string_to_file("[MY_WIFI]", "%s", "/External Card/wifi.ini"));
  EXPECT_EQ(root.readFile("/External Card/wifi.ini"), "[MY_WIFI]");
  // The recorder keeps adding to one list: entry 0 is still the new folder, and the text write
  // adds entries 1 and 2, its data and its folder. The data size of 9 is the length of
  // "[MY_WIFI]", without a closing zero byte.
  syncs = recorder.syncs();
  ASSERT_EQ(syncs.size(), 3u);
  EXPECT_FALSE(syncs[1].folder);
  EXPECT_EQ(syncs[1].size, 9);
  EXPECT_TRUE(syncs[2].folder);
  EXPECT_EQ(syncs[2].hostPath, root.hostPath("/External Card"));
  EXPECT_EQ(namesIn(root.hostPath("/External Card")), (std::vector<std::string>{"RECORDS1", "wifi.ini"}));
}

}  // namespace
