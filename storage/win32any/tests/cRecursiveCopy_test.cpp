/*
 * Checks copying a folder tree, with its progress and cancel callbacks, and moving old recordings
 * into the current folder under new numbers. The fixture builds a small source tree below a
 * temporary device root; the tests run a cRecursiveCopy and compare the resulting host folders
 * with the expected files. State for a callback travels as a pointer cast to an integer word, so
 * the object behind it has to live until the run ends. Recorded speech and the captured log tell
 * failures that are spoken from those that are only logged.
 */
#include "storage/win32any/cRecursiveCopy.h"

#include "app/text/cp1251_convert.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cSoundHookRecorder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The old and the current dictaphone folders, as UTF-8 device paths.
constexpr const char* kOldRecords = "/Internal Card/RUNTIME/RECORDS/$VRREC";
constexpr const char* kRecords = "/Internal Card/RUNTIME/RECORDS/Записи диктофона";

// Every file below a host folder: its path relative to the folder and its bytes.
std::map<std::string, std::string> filesBelow(const std::string& hostFolder)
{
  // The map orders files by path, so two folders compare equal whatever order the host lists them
  // in. Empty folders and links leave no entry and need checks of their own.
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) {
    // is_regular_file follows links, so without the first test a link to a file would be counted
    // as a file.
    if (entry.is_symlink() || !entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files[fs::relative(entry.path(), hostFolder).string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

// The first word holds the address of the caller's vector; the other two are not used here.
void recordBytes(uint64_t bytes, intptr_t word1, intptr_t, intptr_t)
{
  reinterpret_cast<std::vector<uint64_t>*>(word1)->push_back(bytes);
}

// Cancels once the number of questions in the counter the word points to runs out.
int cancelAfter(intptr_t word)
{
  int& questionsLeft = *reinterpret_cast<int*>(word);
  // The counter is compared before it is lowered: starting from 1, the first question gets 0 and
  // the second, which finds 0, gets 1. Later questions go on getting 1.
  return questionsLeft-- <= 0 ? 1 : 0;
}

bool joinRecords(cRecursiveCopy& copier)
{
  // The target name is Cyrillic and is converted to Windows-1251; the source name is plain ASCII,
  // which is the same in both encodings.
  return copier.JoinRecords(kOldRecords, utf8_to_cp1251_str(kRecords));
}

class RecursiveCopyFixture : public testing::Test {
protected:
  RecursiveCopyFixture()
  {
    // The files hold 5, 3, 1 and 0 bytes, so the running total shows which of them have been
    // copied.
    m_root.writeFile("/Internal Card/S/a.txt", "12345");
    m_root.writeFile("/Internal Card/S/b/c.mp3", "123");
    m_root.writeFile("/Internal Card/S/b/d/Книга.lgk", "1");
    m_root.makeDir("/Internal Card/S/b/empty");
    m_root.writeFile("/Internal Card/S/f.txt", "");
  }

  std::string host(const std::string& devicePath) const { return m_root.hostPath(devicePath); }

  cTempDeviceRoot m_root;
  cSoundHookRecorder m_speech;
  cLogCapture m_log;
};

}  // namespace

TEST_F(RecursiveCopyFixture, CopiesTheWholeTree)
{
  std::vector<uint64_t> progress;
  cRecursiveCopy copier;
  copier.setProgressCallback(recordBytes, reinterpret_cast<intptr_t>(&progress), 0, 0);
  EXPECT_TRUE(copier.copyTree("/Internal Card/S", "/External Card/Copy/", false));

  EXPECT_EQ(filesBelow(host("/External Card/Copy")), filesBelow(host("/Internal Card/S")));
  EXPECT_TRUE(fs::is_directory(host("/External Card/Copy/b/empty")));
  EXPECT_EQ(filesBelow(host("/Internal Card/S")).size(), 4u) << "the source stays";
  EXPECT_EQ(copier.getBytesCopied(), 9u);
  // The totals are cumulative: 5 after a.txt, 8 after c.mp3, 9 after the file in b/d. The empty
  // f.txt adds nothing but still brings a call, hence the second 9.
  EXPECT_EQ(progress, (std::vector<uint64_t>{5, 8, 9, 9}));
  EXPECT_EQ(copier.getLastResult(), 1);
  // A copy that ends well keeps the running status, so success is read from the return value.
  EXPECT_EQ(copier.getStatus(), cRecursiveScan::eStatusRunning);
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(RecursiveCopyFixture, FileAtTheDestinationStopsTheCopyThere)
{
  // The clash lies in the middle of the walk: a.txt comes before it, b/d and f.txt after it. That
  // lets the checks below tell a stop from a skipped file.
  m_root.writeFile("/External Card/Copy/b/c.mp3", "old");
  cRecursiveCopy copier;
  EXPECT_FALSE(copier.copyTree("/Internal Card/S", "/External Card/Copy", true));

  EXPECT_EQ(copier.getStatus(), cRecursiveScan::eStatusFailed);
  EXPECT_EQ(m_root.readFile("/External Card/Copy/a.txt"), "12345") << "copied before the clash";
  EXPECT_EQ(m_root.readFile("/External Card/Copy/b/c.mp3"), "old") << "never overwritten";
  EXPECT_FALSE(m_root.exists("/External Card/Copy/b/d"));
  EXPECT_FALSE(m_root.exists("/External Card/Copy/f.txt"));
  EXPECT_EQ(copier.getBytesCopied(), 5u);
  EXPECT_EQ(copier.getLastResult(), 0) << "FILE_EXISTS is a soft failure";
  EXPECT_EQ(m_speech.spoken(), std::vector<std::string>{"MSGID_PATH_EXISTS"});
  EXPECT_TRUE(m_log.contains("function CopyFileA failed"));
}

TEST_F(RecursiveCopyFixture, CancelStopsWithStatus3)
{
  const struct {
    int questionsAnswered;  // cancel questions answered "go on" before the first "cancel"
    std::vector<std::string> copied;
  } cases[] = {
      {0, {}},
      {1, {"a.txt"}},
      {3, {"a.txt", "b/c.mp3"}},  // a.txt, enter b, c.mp3, then cancel at d
  };
  for (const auto& c : cases) {
    m_root.remove("/External Card/Copy");
    // The callback uses the counter up, so each case needs a fresh one as well as a cleared
    // destination.
    int questionsLeft = c.questionsAnswered;
    cRecursiveCopy copier;
    copier.setCancelCallback(cancelAfter, reinterpret_cast<intptr_t>(&questionsLeft));
    EXPECT_FALSE(copier.copyTree("/Internal Card/S", "/External Card/Copy", false));
    EXPECT_EQ(copier.getStatus(), cRecursiveScan::eStatusCancelled);
    std::vector<std::string> copied;
    // The directory iterator throws for a missing folder, so the destination has to exist even
    // when the first question is answered with a cancel.
    for (const auto& [path, bytes] : filesBelow(host("/External Card/Copy"))) copied.push_back(path);
    EXPECT_EQ(copied, c.copied) << c.questionsAnswered;
  }
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(RecursiveCopyFixture, LinksAreNeitherCopiedNorFollowed)
{
  m_root.writeFile("/Internal Card/Outside/secret.txt", "outside");
  // One link names a folder and one a file, both outside the source. The copy passes over them,
  // logs the folder link and still succeeds.
  fs::create_directory_symlink(host("/Internal Card/Outside"), host("/Internal Card/S/dir"));
  fs::create_symlink(host("/Internal Card/Outside/secret.txt"), host("/Internal Card/S/b/file"));

  cRecursiveCopy copier;
  EXPECT_TRUE(copier.copyTree("/Internal Card/S", "/External Card/Copy", false));
  EXPECT_FALSE(m_root.exists("/External Card/Copy/dir"));
  EXPECT_FALSE(m_root.exists("/External Card/Copy/b/file"));
  EXPECT_EQ(m_root.readFile("/External Card/Copy/b/d/Книга.lgk"), "1");
  EXPECT_TRUE(m_log.contains(utf8_to_cp1251_str("'/Internal Card/S/dir' - символическая ссылка")));
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(RecursiveCopyFixture, JoinRecordsRenumbersByTheFourthCharacter)
{
  // A fourth character from 0 to 8 goes up by one, so REC8003 becomes REC9003. A 9 or a letter
  // stays, and "abc" has no fourth character. In "Зап0006" the digit is fourth only when each
  // letter is one byte, as in Windows-1251; in UTF-8 the three letters take six.
  const struct {
    const char* oldName;
    const char* newName;
  } cases[] = {
      {"REC0001.mp3", "REC1001.mp3"},
      {"REC3002.mp3", "REC4002.mp3"},
      {"REC8003.mp3", "REC9003.mp3"},
      {"REC9004.mp3", "REC9004.mp3"},
      {"RECx005.mp3", "RECx005.mp3"},
      {"Зап0006.mp3", "Зап1006.mp3"},
      {"abc", "abc"},
  };
  for (const auto& c : cases) m_root.writeFile(std::string(kOldRecords) + "/" + c.oldName, c.oldName);

  cRecursiveCopy copier;
  EXPECT_TRUE(joinRecords(copier));

  EXPECT_FALSE(m_root.exists(kOldRecords));
  for (const auto& c : cases) {
    // Each file holds its old name, so the content proves which file arrived under the new one.
    EXPECT_EQ(m_root.readFile(std::string(kRecords) + "/" + c.newName), c.oldName) << c.oldName;
  }
  EXPECT_EQ(filesBelow(host(kRecords)).size(), std::size(cases));
  // The character is logged for names that could not be raised, here x and 9, and not for an
  // ordinary 0.
  EXPECT_TRUE(m_log.contains("digit='x'"));
  EXPECT_TRUE(m_log.contains("digit='9'"));
  EXPECT_FALSE(m_log.contains("digit='0'"));
  EXPECT_TRUE(m_log.contains(utf8_to_cp1251_str("Найден файл '/Internal Card/RUNTIME/RECORDS/$VRREC/abc'")));
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(RecursiveCopyFixture, JoinRecordsNeverOverwritesARecording)
{
  const std::string old(kOldRecords);
  const std::string current(kRecords);
  // With their new numbers, REC0001 and sub/REC0002 meet the two files placed here, while
  // sub/REC0003 and REC5001 find free names. There is thus a clash and a move at each of two
  // depths.
  m_root.writeFile(current + "/REC1001.mp3", "current");
  m_root.writeFile(current + "/sub/REC1002.mp3", "current sub");
  m_root.writeFile(old + "/REC0001.mp3", "old");
  m_root.writeFile(old + "/sub/REC0002.mp3", "old sub");
  m_root.writeFile(old + "/sub/REC0003.mp3", "moved sub");
  m_root.writeFile(old + "/REC5001.mp3", "moved");

  cRecursiveCopy copier;
  EXPECT_FALSE(joinRecords(copier));

  EXPECT_EQ(m_root.readFile(current + "/REC1001.mp3"), "current");
  EXPECT_EQ(m_root.readFile(current + "/sub/REC1002.mp3"), "current sub");
  EXPECT_EQ(m_root.readFile(old + "/REC0001.mp3"), "old");
  EXPECT_EQ(m_root.readFile(old + "/sub/REC0002.mp3"), "old sub");
  // The files after a clash go on being moved.
  EXPECT_EQ(m_root.readFile(current + "/sub/REC1003.mp3"), "moved sub");
  EXPECT_EQ(m_root.readFile(current + "/REC6001.mp3"), "moved");
  EXPECT_EQ(filesBelow(host(old)).size(), 2u);
  // Only moved files count: 9 bytes of "moved sub" and 5 of "moved".
  EXPECT_EQ(copier.getBytesCopied(), 14u);
  EXPECT_TRUE(m_log.contains(utf8_to_cp1251_str("уже есть")));
  EXPECT_TRUE(m_speech.events().empty());
}

TEST_F(RecursiveCopyFixture, JoinRecordsOfNestedFoldersRemovesTheWholeSource)
{
  const std::string old(kOldRecords);
  m_root.writeFile(old + "/REC0001.mp3", "1");
  m_root.writeFile(old + "/a/REC0002.mp3", "2");
  m_root.writeFile(old + "/a/b/REC0003.mp3", "3");
  m_root.makeDir(old + "/a/empty");
  // The target exists beforehand here, whereas the renumbering test starts without it; both ways
  // have to work.
  m_root.makeDir(kRecords);

  cRecursiveCopy copier;
  EXPECT_TRUE(joinRecords(copier));

  EXPECT_FALSE(m_root.exists(old));
  const std::map<std::string, std::string> expected = {
      {"REC1001.mp3", "1"}, {"a/REC1002.mp3", "2"}, {"a/b/REC1003.mp3", "3"}};
  EXPECT_EQ(filesBelow(host(kRecords)), expected);
  EXPECT_TRUE(fs::is_directory(host(std::string(kRecords) + "/a/empty")));
  EXPECT_EQ(copier.getStatus(), cRecursiveScan::eStatusRunning);
}

TEST_F(RecursiveCopyFixture, JoinRecordsOfAMissingSourceIsSilentlyFalse)
{
  cRecursiveCopy copier;
  EXPECT_FALSE(joinRecords(copier));
  // A missing source must not leave an empty target folder behind.
  EXPECT_FALSE(m_root.exists(kRecords));
  EXPECT_TRUE(m_speech.events().empty());
  EXPECT_FALSE(m_log.contains("RECORDS"));
}

TEST_F(RecursiveCopyFixture, JoinRecordsKeepsALinkAndItsFolder)
{
  m_root.writeFile("/Internal Card/Outside/secret.mp3", "outside");
  m_root.writeFile(std::string(kOldRecords) + "/REC0001.mp3", "1");
  fs::create_symlink(host("/Internal Card/Outside/secret.mp3"), host(std::string(kOldRecords) + "/REC0002.mp3"));

  cRecursiveCopy copier;
  // The link stays where it is, so the old folder cannot go and the join returns false, although
  // REC0001 has been moved.
  EXPECT_FALSE(joinRecords(copier));
  EXPECT_EQ(m_root.readFile(std::string(kRecords) + "/REC1001.mp3"), "1");
  EXPECT_FALSE(m_root.exists(std::string(kRecords) + "/REC1002.mp3"));
  EXPECT_TRUE(fs::is_symlink(host(std::string(kOldRecords) + "/REC0002.mp3")));
  EXPECT_EQ(m_root.readFile("/Internal Card/Outside/secret.mp3"), "outside");
}
