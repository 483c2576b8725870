// Files that must outlive a power cut: FlushFileBuffers reaches the medium, and a durable move
// syncs the file before its new name and the folders after it, replacing only when asked.
#include "app/win32any/durable_files.h"

#include "app/win32any/file_descriptor.h"
#include "app/win32any/tests/io_test_support.h"
#include "app/win32any/tests/sync_recorder.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

const std::string kTmp = "/Internal Card/RUNTIME/RECORDS/REC.tmp";
const std::string kTarget = "/Internal Card/RUNTIME/RECORDS/" + kRecordCp1251 + "/" + kRecordCp1251 + " 00001.mp3";
const std::string kTargetUtf8 = "/Internal Card/RUNTIME/RECORDS/" + kRecordUtf8 + "/" + kRecordUtf8 + " 00001.mp3";

TEST(DurableFiles, FlushFileBuffersSyncsTheOpenFileAfterItsLastWrite)
{
  cTempDeviceRoot root;
  cSyncRecorder recorder;
  FileDescriptor* file = nullptr;
  ASSERT_EQ(f_open_a(&file, kTmp.c_str(), kCreateForWrite, eIoReportAll), 1);
  ASSERT_EQ(f_write(file, "frames", 6, nullptr), 1);
  EXPECT_TRUE(recorder.syncs().empty()) << "a write alone is not on the medium";
  EXPECT_EQ(f_flush(file), 1);
  EXPECT_EQ(f_close(file), 1);
  const auto syncs = recorder.syncs();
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
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cTempDeviceRoot root;
    cRecordingReporter reporter;
    cLogCapture log;
    root.writeFile(kTmp, "new");
    if (c.targetThere) {
      root.writeFile(kTargetUtf8, "old");
    } else {
      root.makeDir("/Internal Card/RUNTIME/RECORDS/" + kRecordUtf8);
    }
    cSyncRecorder recorder;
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
    ASSERT_GE(syncs.size(), 3u);
    // Its bytes first, under the old name; then the new name in its folder, and the old
    // name's removal in the other.
    EXPECT_EQ(syncs.front().hostPath, root.hostPath(kTmp));
    EXPECT_FALSE(syncs.front().folder);
    EXPECT_EQ(syncs.front().size, 3);
    EXPECT_EQ(syncs[syncs.size() - 2].hostPath, root.hostPath("/Internal Card/RUNTIME/RECORDS/" + kRecordUtf8));
    EXPECT_TRUE(syncs[syncs.size() - 2].folder);
    EXPECT_EQ(syncs.back().hostPath, root.hostPath("/Internal Card/RUNTIME/RECORDS"));
    EXPECT_TRUE(syncs.back().folder);
    EXPECT_TRUE(reporter.spoken().empty());
  }
}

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

}  // namespace
