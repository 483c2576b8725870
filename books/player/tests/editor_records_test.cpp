// Whole recordings: deleting one with its backup or a whole record folder, and the exports to
// the next numbered folder of the external card, one recording or the folder, with Stop
// cancelling the folder's copy.
#include "books/player/tests/player_editor_fixture.h"

#include "app/keyboard/kbd_codes.h"
#include "testsupport/cLogCapture.h"

using namespace editor_test;

namespace {

const std::string kFirst = "Запись 00001.mp3";
const std::string kSecond = "Запись 00002.mp3";

// The three strings keep the exact bytes that layFolder wrote, and expectExported compares the
// copies with them, so layFolder has to run first.
class EditorRecordsTest : public EditorTest {
protected:
  // Two recordings and a sub-folder with a third in the short notes; the reader on the second.
  void layFolder(cBookMp3& reader)
  {
    m_first = makeRecording(kMemoFolder + "/" + kFirst, {.seconds = 1});
    // Twice as long as the first recording, so a copy of the wrong file shows up as a size
    // difference.
    m_second = makeRecording(kMemoFolder + "/" + kSecond, {.seconds = 2});
    // As long as the first recording but a tone instead of silence, so the two cannot be mistaken
    // for each other in an export.
    m_nested = makeRecording(kMemoFolder + "/old/Запись 00007.mp3", {.seconds = 1, .silent = false});
    // Opened last, when the whole folder is in place. The second recording becomes the current
    // one, which deleteRecord and exportOne act on.
    open(reader, eRecFolderMemo, kSecond);
  }

  // Whether the export folder on the card holds the laid-out folder's files byte for byte.
  void expectExported(const std::string& folder, bool whole)
  {
    // Checked for either kind of export, because the reader's current recording is part of both.
    EXPECT_TRUE(sameBytes(bytesOf(folder + "/" + kSecond), m_second));
    if (!whole) return;
    EXPECT_TRUE(sameBytes(bytesOf(folder + "/" + kFirst), m_first));
    EXPECT_TRUE(sameBytes(bytesOf(folder + "/old/Запись 00007.mp3"), m_nested));
  }

  std::string m_first;
  std::string m_second;
  std::string m_nested;
};

TEST_F(EditorRecordsTest, DeletingARecordingTakesOnlyTheEditorsBackupWithIt)
{
  const std::string file = kMemoFolder + "/" + kSecond;
  const std::string backup = kMemoFolder + "/Запись 00002.bak";
  // The two kinds of backup share one path and differ in content: a device recording with its
  // header, or plain text.
  const struct {
    const char* name;
    bool editorsBackup;
    bool userFile;
  } cases[] = {
      {"no backup", false, false},
      {"the editor's backup", true, false},
      {"a .bak of the user's own", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a .bak, whatever the case before it left behind. layFolder then
    // writes the deleted recording anew.
    m_root.remove(backup);
    cBookMp3 reader;
    layFolder(reader);
    if (c.editorsBackup) makeRecording(backup, {.seconds = 1});
    if (c.userFile) m_root.writeFile(backup, "keep me");

    EXPECT_TRUE(reader.deleteRecord());
    EXPECT_EQ(spoken(), (Ids{"DONE"}));
    EXPECT_FALSE(exists(file));
    // The backup may outlast the recording only when it is the user's text file, so it is gone in
    // the first two cases and there in the third.
    EXPECT_EQ(exists(backup), c.userFile);
    EXPECT_TRUE(exists(kMemoFolder + "/" + kFirst));
  }
}

TEST_F(EditorRecordsTest, ARecordingThatCannotBeDeletedIsAnError)
{
  cBookMp3 reader;
  layFolder(reader);
  // Taken away after the reader has opened it, so the reader still points at a file that can no
  // longer be deleted.
  m_root.remove(kMemoFolder + "/" + kSecond);
  EXPECT_FALSE(reader.deleteRecord());
  const Ids said = spoken();
  ASSERT_FALSE(said.empty());
  // Only the last prompt is fixed, so others may come before the error.
  EXPECT_EQ(said.back(), "ERROR");
}

TEST_F(EditorRecordsTest, DeletingAllRecordingsEmptiesOnlyTheCurrentRecordFolder)
{
  // The same file name as one in the short notes, so a deletion that went by name instead of by
  // folder would be noticed.
  const std::string voice = kVoiceFolder + "/" + kFirst;
  const std::string kept = makeRecording(voice, {.seconds = 1});
  cBookMp3 reader;
  layFolder(reader);
  // A mark is set so that the last check can show that it goes away with the recordings.
  markBegin(reader, 500);
  newLines();

  EXPECT_TRUE(reader.deleteAllRecords());
  EXPECT_EQ(spoken(), (Ids{"DONE"}));
  // The folder itself stays, while its files and its sub-folder go.
  EXPECT_TRUE(exists(kMemoFolder));
  for (const std::string& gone : {kFirst, kSecond, std::string("old")}) EXPECT_FALSE(exists(kMemoFolder + "/" + gone));
  EXPECT_TRUE(sameBytes(bytesOf(voice), kept));
  EXPECT_EQ(reader.selectionBegin(), cBookMp3::kNoSelectionBegin);
}

TEST_F(EditorRecordsTest, ExportsGoToTheNextNumberedFolderOfTheCard)
{
  // The next number follows the highest one and does not fill gaps: with RECORDS1 and RECORDS3
  // present it is 4, not 2. EXPORT7 has another name and does not count.
  for (const char* folder : {"/External Card/RECORDS1", "/External Card/RECORDS3", "/External Card/EXPORT7"})
    m_root.makeDir(folder);
  // If plain files counted, the export would go to RECORDS10.
  m_root.writeFile("/External Card/RECORDS9", "a file, not a folder");
  cBookMp3 reader;
  layFolder(reader);

  EXPECT_TRUE(reader.exportOne());
  // The folder's number comes first, then the recording's own, 2 from the name ending in 00002.
  EXPECT_EQ(spoken(), (Ids{"DONE", "FOLDER", "NUMBER", "4", "FILENUMBER", "2_1"}));
  expectExported("/External Card/RECORDS4", false);
  EXPECT_FALSE(exists("/External Card/RECORDS4/" + kFirst));

  EXPECT_TRUE(reader.exportAll());
  // RECORDS4 exists by now, so the next number is 5. A folder export names no single recording.
  EXPECT_EQ(spoken(), (Ids{"DONE", "FOLDER", "NUMBER", "5"}));
  expectExported("/External Card/RECORDS5", true);
}

TEST_F(EditorRecordsTest, NoExportWithoutTheExternalCard)
{
  cBookMp3 reader;
  layFolder(reader);
  // The card goes away after the reader is open on the internal card, so only the exports notice
  // it.
  m_root.remove("/External Card");
  EXPECT_FALSE(reader.exportOne());
  EXPECT_EQ(spoken(), (Ids{"NO_EXTERNAL_CARD"}));
  EXPECT_FALSE(reader.exportAll());
  EXPECT_EQ(spoken(), (Ids{"NO_EXTERNAL_CARD"}));
  // Neither refused export may create the card's folder as an ordinary directory.
  EXPECT_FALSE(exists("/External Card"));
}

TEST_F(EditorRecordsTest, StopCancelsTheFolderExportAndIsTakenOtherKeysAreNot)
{
  // The first two keys cancel the copy and are consumed, leaving 0 pending. Play lets the copy
  // finish and stays pending for whoever reads the keys next.
  const struct {
    const char* name;
    int key;
    bool exported;
    Ids said;
    int keyAfter;
  } cases[] = {
      {"Stop", eScanStop, false, {"CANCELLED_1"}, 0},
      {"a player event", eScanForceStop, false, {"CANCELLED_1"}, 0},
      {"Play", eScanPlay, true, {"DONE", "FOLDER", "NUMBER", "1_1"}, eScanPlay},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the folder exported by an earlier case would push the number to 2, and the
    // expected prompts say 1.
    m_root.remove("/External Card/RECORDS1");
    cBookMp3 reader;
    layFolder(reader);
    cLogCapture log;
    // The key is already waiting when the export begins, so no second thread has to hit the right
    // moment.
    kbd_replace_pending_key(c.key);

    EXPECT_EQ(reader.exportAll(), c.exported);
    EXPECT_EQ(kbd_pending_key(), c.keyAfter);
    EXPECT_EQ(spoken(), c.said);
    // The log line has to appear exactly when the export was cancelled, which ties the failure to
    // the key and not to a copying error.
    EXPECT_EQ(log.contains("Mp3ExportCancelCallback: cancelled by key"), !c.exported);
    if (c.exported) expectExported("/External Card/RECORDS1", true);
    // Removes the Play left pending, so it cannot reach the next case or test.
    kbd_take_pending_key();
  }
}

}  // namespace
