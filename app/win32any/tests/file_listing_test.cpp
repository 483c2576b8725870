/*
 * Lists folders and reads file records on a temporary device root, checking names, order, sizes,
 * kinds and reported errors. A listing runs from find_first_a through repeated find_next_a calls
 * to find_close; when the first call does not give 1, there is no handle to close. Names come back
 * in Windows-1251 although the host stores UTF-8. The report mode decides which failures are
 * spoken.
 */
#include "app/win32any/file_listing.h"

#include "app/win32any/tests/io_test_support.h"
#include "platform/wince/lasterror.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

struct Listed {
  std::string name;
  bool folder;
  uint64_t size;
  bool link;
};

// Walks a whole listing and copies each record, because the same FileStatInfo is filled again at
// each step. An empty result can mean an empty folder or a failed start, so tests that care about
// the difference call find_first_a themselves.
std::vector<Listed> listAll(const char* folder, int reportMode = eIoReportAll)
{
  std::vector<Listed> listed;
  FindHandle* listing = nullptr;
  if (find_first_a(&listing, folder, reportMode, true) != 1) return listed;
  FileStatInfo info {};
  while (find_next_a(listing, &info, reportMode) == 1) {
    // A link needs all bits of IO_MODE_LINK, so the masked value is compared with the whole
    // constant; a test for nonzero would also accept a part of them.
    listed.push_back({info.name, (info.mode & IO_MODE_FOLDER) != 0, info.size, (info.mode & IO_MODE_LINK) == IO_MODE_LINK});
  }
  EXPECT_TRUE(find_close(listing));
  return listed;
}

TEST(FileListing, ListsEntriesInByteOrderWithoutDotEntries)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/L/b.txt", "bb");
  root.writeFile("/Internal Card/L/A.txt", "a");
  root.writeFile("/Internal Card/L/" + kRecordUtf8 + ".mp3", "abc");
  root.makeDir("/Internal Card/L/sub");
  const std::vector<Listed> listed = listAll("/Internal Card/L");
  // Byte order puts capital A before small b, and the Cyrillic name last, as its first byte is
  // above all ASCII letters. Four entries also prove that "." and ".." are left out.
  ASSERT_EQ(listed.size(), 4u);
  EXPECT_EQ(listed[0].name, "A.txt");
  EXPECT_EQ(listed[1].name, "b.txt");
  EXPECT_EQ(listed[1].size, 2u);
  EXPECT_EQ(listed[2].name, "sub");
  EXPECT_TRUE(listed[2].folder);
  EXPECT_EQ(listed[3].name, kRecordCp1251 + ".mp3");
  EXPECT_EQ(listed[3].size, 3u);
  // A closing slash and backslashes must lead to the same folder.
  EXPECT_EQ(listAll("/Internal Card/L/").size(), 4u);
  EXPECT_EQ(listAll("\\Internal Card\\L").size(), 4u);
}

TEST(FileListing, EmptyAndMissingFoldersGiveNoListing)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/Empty");
  cRecordingReporter reporter;
  struct FolderCase {
    const char* folder;
    int mode;
    int result;
    std::vector<std::string> spoken;
  };
  // An empty folder and a missing one both give 0 and a null handle. Only the missing one is an
  // error worth speaking, and the quiet mode drops even that.
  const FolderCase cases[] = {
      {"/Internal Card/Empty", eIoReportAll, 0, {}},
      {"/Internal Card/Missing", eIoReportAll, 0, {"MSGID_PATH_NOT_FOUND"}},
      {"/Internal Card/Missing", eIoReportQuietMissing, 0, {}},
  };
  for (const FolderCase& c : cases) {
    reporter.clear();
    FindHandle* listing = nullptr;
    EXPECT_EQ(find_first_a(&listing, c.folder, c.mode, true), c.result) << c.folder;
    EXPECT_EQ(listing, nullptr);
    EXPECT_EQ(reporter.spoken(), c.spoken) << c.folder << " mode " << c.mode;
  }
}

TEST(FileListing, SymbolicLinksAreListedButNeverFollowed)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Target/inside.txt", "x");
  // makeDir gives back the host path, which is needed here because the link is made directly on
  // the host, outside the device file layer.
  const std::string folder = root.makeDir("/Internal Card/Walk");
  std::filesystem::create_directory_symlink(root.hostPath("/Internal Card/Target"),
                                            folder + "/link");
  // This listing is taken before plain.txt is written, so the link must be its single entry;
  // inside.txt would appear if the link were followed. In the second listing "link" sorts before
  // "plain.txt", which makes entry 1 the ordinary file.
  const std::vector<Listed> listed = listAll("/Internal Card/Walk");
  root.writeFile("/Internal Card/Walk/plain.txt", "y");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "link");
  EXPECT_FALSE(listed[0].folder);
  EXPECT_TRUE(listed[0].link);
  const std::vector<Listed> again = listAll("/Internal Card/Walk");
  ASSERT_EQ(again.size(), 2u);
  EXPECT_FALSE(again[1].link);
}

TEST(FileListing, CharacterOutsideTheCodePageIsListedAsStar)
{
  cTempDeviceRoot root;
  // The literal is split after \xAC because a hex escape takes in all hex digits that follow, and
  // the letter b is one.
  root.writeFile("/Internal Card/N/a\xE2\x82\xAC" "b\xE4\xB8\xAD.txt", "x");  // "a€b中.txt"
  const std::vector<Listed> listed = listAll("/Internal Card/N");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0].name, "a\x88" "b*.txt");  // the euro sign has a Windows-1251 byte
}

TEST(FileListing, NameOf250CharactersIsAnnouncedOnStandardOutput)
{
  cTempDeviceRoot root;
  // The two lengths lie on either side of the limit: 249 prints nothing, 250 prints the notice.
  // The long name is still listed in full, so the notice is not an error.
  for (size_t length : {249u, 250u}) {
    const std::string name(length, 'n');
    root.writeFile("/Internal Card/Long" + std::to_string(length) + "/" + name, "x");
    testing::internal::CaptureStdout();
    const std::vector<Listed> listed = listAll(("/Internal Card/Long" + std::to_string(length)).c_str());
    // The captured text is collected before the first ASSERT, since an early return there would
    // leave standard output captured for later tests.
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].name, name);
    EXPECT_EQ(printed, length >= 250 ? "Very long file name!\n" : "") << length;
  }
}

TEST(FileStat, FillsTheRecordOfAFileAndAFolder)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/S/file.bin", std::string(5000, 'z'));
  FileStatInfo info {};
  ASSERT_EQ(file_stat("/Internal Card/S/file.bin", &info, eIoReportAll, true), 1);
  EXPECT_EQ(info.size, 5000u);
  EXPECT_EQ(info.mode, IO_MODE_WRITABLE);
  EXPECT_STREQ(info.name, "file.bin");
  EXPECT_GT(info.lastWriteTime, 116444736000000000ull);  // after 1970 in system file time
  ASSERT_EQ(file_stat("/Internal Card/S", &info, eIoReportAll, true), 1);
  // A folder carries its own flag besides the writable one, while the file above has the writable
  // flag alone.
  EXPECT_EQ(info.mode, IO_MODE_FOLDER | IO_MODE_WRITABLE);

  uint32_t size = 0;
  EXPECT_EQ(get_file_size_a("/Internal Card/S/file.bin", &size, eIoReportAll, true), 1);
  EXPECT_EQ(size, 5000u);
}

TEST(FileStat, MissingFileIsSilentInMode2AndSpokenAndLoggedInMode0)
{
  cTempDeviceRoot root;
  struct MissingCase {
    const char* path;
    int mode;
    std::vector<std::string> spoken;
    bool logged;
  };
  // All four cases return 0. A missing last part and a missing folder on the way to it are spoken
  // with different messages. Silent mode still writes the log line; only the quiet-missing mode
  // drops both.
  const MissingCase cases[] = {
      {"/Internal Card/none.txt", eIoReportQuietMissing, {}, false},
      {"/Internal Card/none.txt", eIoReportAll, {"MSGID_FILES_NOT_FOUND"}, true},
      {"/Internal Card/nodir/none.txt", eIoReportAll, {"MSGID_PATH_NOT_FOUND"}, true},
      {"/Internal Card/none.txt", eIoReportSilent, {}, true},
  };
  for (const MissingCase& c : cases) {
    cRecordingReporter reporter;
    cLogCapture log;
    FileStatInfo info {};
    EXPECT_EQ(file_stat(c.path, &info, c.mode, true), 0) << c.path;
    EXPECT_EQ(reporter.spoken(), c.spoken) << c.path << " mode " << c.mode;
    EXPECT_EQ(log.contains("function FindFirstFileA failed"), c.logged) << c.path;
  }
}

TEST(BuildDirFileList, ListsFilesInUpperCaseWithSizes)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/B/track01.mp3", "12345");
  root.writeFile("/Internal Card/B/" + kRecordUtf8 + ".mp3", "1");
  root.makeDir("/Internal Card/B/folder");
  // The stale entry must be gone afterwards: the function replaces the list's content and does not
  // add to it.
  std::vector<DirFileEntry> list = {{"stale", 1}};
  ASSERT_EQ(build_dir_file_list("/Internal Card/B/*.*", list), 1);
  // The folder is left out although "*.*" matches it. Upper-casing works on Windows-1251 letters
  // too, not just ASCII, so names can be compared without regard to case.
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].name, "TRACK01.MP3");
  EXPECT_EQ(list[0].size, 5u);
  EXPECT_EQ(list[1].name, "\xC7\xC0\xCF\xC8\xD1\xDC.MP3");  // "ЗАПИСЬ.MP3"
}

TEST(BuildDirFileList, MissingMediumAndMissingFolderDiffer)
{
  cTempDeviceRoot root;
  cRecordingReporter reporter;
  cLogCapture log;
  std::vector<DirFileEntry> list;
  // Removing the card's root folder stands for a card that is not inserted. This gives -1 and its
  // own message, whereas a missing folder on a present card gives 0 and the general path message.
  root.remove("/External Card");
  EXPECT_EQ(build_dir_file_list("/External Card/Books/*.*", list), -1);
  EXPECT_TRUE(log.contains(
      "build_dir_file_list: mountpoint_not_exists not exists: /External Card/Books/*.*"));
  EXPECT_EQ(build_dir_file_list("/Internal Card/Nothing/*.*", list), 0);
  EXPECT_TRUE(log.contains("build_dir_file_list: FindFirstFileA failed: 3"));
  EXPECT_EQ(reporter.spoken(),
            (std::vector<std::string>{"MSGID_NO_EXTERNAL_CARD", "MSGID_PATH_NOT_FOUND"}));
}

}  // namespace
