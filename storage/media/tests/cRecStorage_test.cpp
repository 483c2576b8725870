/*
 * Follows a recording from the choice of medium to its filed name, on the fixture's media.
 * recordOn prepares the target and leaves a temporary file there; saveRecord then files it, and
 * the tests compare the files, the spoken ids and the stored resume points. Failures are provoked
 * by putting a file or folder in the way before saveRecord runs, and REC.tmp must survive them.
 * The last tests check the resume keys and the spoken choices without a recording.
 */
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cRecStorage.h"
#include "storage/media/tests/media_fixture.h"

#include "app/win32any/tests/sync_recorder.h"

#include <fstream>
#include <sstream>

namespace {

// The program's names are Windows-1251; the device root's host names are UTF-8.
const std::string kVoiceFolder = "\xc7\xe0\xef\xe8\xf1\xe8 \xe4\xe8\xea\xf2\xee\xf4\xee\xed\xe0";
// The same folder in the form used for host files and settings keys; the Windows-1251 form is for
// paths the program itself stores.
const std::string kVoiceFolderUtf8 = "Записи диктофона";
// The number is passed as text so that its leading zeros stay, as in "00001".
std::string recordName(const char* number)
{
  return std::string("\xc7\xe0\xef\xe8\xf1\xfc ") + number + ".mp3";
}
std::string recordNameUtf8(const char* number)
{
  return std::string("Запись ") + number + ".mp3";
}
const std::string kRecords = "/Internal Card/RUNTIME/RECORDS";

class RecStorage : public cMediaTest {
protected:
  RecStorage()
  {
    // The ids stand without their "MSGID_" prefix, the form in which spoken() is compared below.
    known({"REC_FINISHED", "INTERNAL_MEMORY", "RECFOLDER_VOICE", "RECFOLDER_MEMO", "CHOOSE_CARD_EXT", "MEDIA_USB",
           "ERROR", "REC_ERROR", "INTCARD_ERROR", "CARD_ERROR"});
  }

  // Enumerates the media, takes the target of `recmedia` and leaves a recording there.
  cRecStorage& recordOn(int recmedia)
  {
    // The order matters: the constructor reads recmedia once, and selectRecMedia takes its target
    // from the list as it is at that moment.
    settings().setInt("recmedia", recmedia, false);
    enumerateAll();
    m_storage = std::make_unique<cRecStorage>();
    m_storage->selectRecMedia(m_storage->getRecMedia());
    m_root.writeFile(m_storage->getMedia().getRecTmpPath(), "mp3 frames");
    return *m_storage;
  }

  // Owned by the fixture, so the reference recordOn returns stays valid until the next recordOn or
  // the end of the test.
  std::unique_ptr<cRecStorage> m_storage;
};

TEST_F(RecStorage, WithoutTheChosenDiskTheRecordingGoesToTheInternalCard)
{
  // USB is chosen but no disk was inserted, so the fallback to the internal card is taken.
  cRecStorage& storage = recordOn(2);
  EXPECT_EQ(storage.getMedia().getType(), eMediaTypeIntCard);
  EXPECT_EQ(storage.getMedia().getRecTmpPath(), kRecords + "/REC.tmp");
  ASSERT_TRUE(storage.saveRecord(eRecFolderVoice));

  EXPECT_EQ(m_root.readFile(kRecords + "/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00001")), "mp3 frames");
  // The recording must have been moved, not copied.
  EXPECT_FALSE(m_root.exists(kRecords + "/REC.tmp"));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"REC_FINISHED", "INTERNAL_MEMORY", "silence", "RECFOLDER_VOICE"}));
  EXPECT_EQ(settings().getInt("rec_folder_type", -1), eRecFolderVoice);
  EXPECT_EQ(settings().getInt("last_internal_rectype", -1), eRecFolderVoice);
  // The key is UTF-8, but the file name stored under it stays Windows-1251.
  EXPECT_EQ(settings().getValue(kVoiceFolderUtf8 + " file", ""), recordName("00001"));
  EXPECT_EQ(settings().getValue(kVoiceFolderUtf8 + " media", ""), "26824C1AFD714197875722A8DEA0000B");
  EXPECT_EQ(settings().getInt("Mp3_media_type", -1), eMediaTypeIntCard);

  // The player finds the new recording as the folder's last file.
  cMedia medium(eMediaTypeIntCard, eRecFolderNone, kRecords);
  // The medium starts as the whole records folder, so type 1 afterwards can only have come from
  // the settings. The offset starts at -1 so that a 0 is known to have been loaded.
  std::string file;
  int offset = -1;
  storage.loadLastRecord(medium, file, offset);
  EXPECT_EQ(medium.getRecFolderType(), eRecFolderVoice);
  EXPECT_EQ(file, recordName("00001"));
  EXPECT_EQ(offset, 0);
}

TEST_F(RecStorage, TheRecordingAndItsNewNameAreOnTheMediumBeforeItIsAnnounced)
{
  cRecStorage& storage = recordOn(0);
  // At each sync: what the transcript holds so far.
  cSyncRecorder recorder([this] {
    std::ifstream transcript(m_transcript);
    std::stringstream text;
    text << transcript.rdbuf();
    return text.str();
  });
  // The recorder has to exist before this call, or the syncs made while filing would be missed.
  ASSERT_TRUE(storage.saveRecord(eRecFolderVoice));
  EXPECT_EQ(spoken(), (spoken_test::Ids{"REC_FINISHED", "INTERNAL_MEMORY", "silence", "RECFOLDER_VOICE"}));

  // A move needs three syncs: the file for its bytes, the voice folder for the new name, and the
  // records folder for the removal of the old one.
  const cSyncRecorder::sSync* data = recorder.find(m_root.hostPath(kRecords + "/REC.tmp"), false);
  const cSyncRecorder::sSync* name = recorder.find(m_root.hostPath(kRecords + "/" + kVoiceFolderUtf8), true);
  const cSyncRecorder::sSync* gone = recorder.find(m_root.hostPath(kRecords), true);
  ASSERT_NE(data, nullptr) << "the recording's bytes reach the medium";
  ASSERT_NE(name, nullptr) << "its new name reaches the medium";
  ASSERT_NE(gone, nullptr) << "REC.tmp's removal reaches the medium";
  // "mp3 frames" is ten bytes long, so the whole recording was there when it was synced.
  EXPECT_EQ(data->size, 10);
  // The note is the transcript at the time of the sync; finding the finished message in it would
  // mean the user was told too early.
  for (const cSyncRecorder::sSync* sync : {data, name, gone})
    EXPECT_EQ(sync->note.find("MSGID_REC_FINISHED"), std::string::npos) << sync->hostPath << " synced after the announcement";
}

TEST_F(RecStorage, NumbersFollowTheHighestInTheFolder)
{
  m_root.writeFile(kRecords + "/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00007"), "7");
  m_root.writeFile(kRecords + "/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00003"), "3");
  ASSERT_TRUE(recordOn(0).saveRecord(eRecFolderVoice));
  // With 7 and 3 present the new number is 8: the highest counts, and the gaps at 1, 2 and 4 to 6
  // are not filled.
  EXPECT_EQ(m_root.readFile(kRecords + "/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00008")), "mp3 frames");
  EXPECT_EQ(m_root.readFile(kRecords + "/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00007")), "7");
}

TEST_F(RecStorage, ACardRecordingBecomesThePlayersLastFileOnTheCard)
{
  m_board.storage().insertCard();
  cRecStorage& storage = recordOn(1);
  ASSERT_EQ(storage.getMedia().getType(), eMediaTypeExtCard);
  EXPECT_EQ(storage.getMedia().getRecTmpPath(), "/External Card/REC.tmp");
  ASSERT_TRUE(storage.saveRecord(eRecFolderVoice));

  EXPECT_EQ(m_root.readFile("/External Card/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00001")), "mp3 frames");
  // For a card the phrase names the medium and leaves out the record folder, unlike on the
  // internal card.
  EXPECT_EQ(spoken(), (spoken_test::Ids{"REC_FINISHED", "CHOOSE_CARD_EXT"}));
  // Positions on a card are kept under its own id, whatever record folder it holds.
  const std::string cardId = storage.getMedia().getStoredId();
  ASSERT_EQ(cardId.size(), 32u);
  std::string path;
  // Starts at 99 so that the 0 expected below must have come from the database.
  unsigned offset = 99;
  ASSERT_TRUE(cDbStorageRtm::getInstance()->readLastDocForCard(cardId, "last_played_mp3", "path", path, offset));
  // The path is relative to the card's root and has no leading slash when there is a record
  // folder.
  EXPECT_EQ(path, kVoiceFolder + "/" + recordName("00001"));
  EXPECT_EQ(offset, 0u);
  EXPECT_EQ(settings().getInt("Mp3_media_type", -1), eMediaTypeExtCard);
  EXPECT_EQ(settings().getString("Mp3_media_ID", ""), cardId);
}

TEST_F(RecStorage, AFolderThatCannotBeMadeKeepsTheRecording)
{
  // A file where the record folder should be.
  m_root.writeFile(kRecords + "/" + kVoiceFolderUtf8, "in the way");
  cRecStorage& storage = recordOn(0);
  // The folder's name is taken by a file, so filing stops before a number is looked for.
  EXPECT_FALSE(storage.saveRecord(eRecFolderVoice));
  EXPECT_EQ(m_root.readFile(kRecords + "/REC.tmp"), "mp3 frames");
  // This failure has no words of its own; the user hears only where the recording was meant to go.
  EXPECT_EQ(spoken(), (spoken_test::Ids{"INTERNAL_MEMORY", "silence", "RECFOLDER_VOICE"}));
  EXPECT_TRUE(m_log.contains("cRecStorage::saveRecord: ForceDirectories('"));
}

TEST_F(RecStorage, AMoveThatFailsKeepsTheRecording)
{
  // A folder under the first free name, which the numbering does not count.
  m_root.makeDir(kRecords + "/" + kVoiceFolderUtf8 + "/" + recordNameUtf8("00001"));
  cRecStorage& storage = recordOn(0);
  // The numbering skips the folder and offers 00001 again, so the name search succeeds and it is
  // the move that fails.
  EXPECT_FALSE(storage.saveRecord(eRecFolderVoice));
  EXPECT_EQ(m_root.readFile(kRecords + "/REC.tmp"), "mp3 frames");
  const spoken_test::Ids heard = spoken();
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(heard.front(), "REC_ERROR");
  // Only the first id and the last three are compared, so other reports spoken between them do not
  // matter.
  EXPECT_EQ(std::vector<std::string>(heard.end() - 3, heard.end()),
            (spoken_test::Ids{"INTERNAL_MEMORY", "silence", "RECFOLDER_VOICE"}));
}

TEST_F(RecStorage, LastRecordKeysFollowTheFolder)
{
  // 7 is clamped to 4, whose folder name is empty, so the keys are " file" and " offset" with a
  // leading blank.
  settings().setInt("last_internal_rectype", 7, false);
  settings().setValue(" file", "whole folder.mp3");
  settings().setInt(" offset", 1500, false);
  cRecStorage storage;
  cMedia medium(eMediaTypeIntCard, eRecFolderMemo, kRecords);
  std::string file;
  int offset = 0;
  storage.loadLastRecord(medium, file, offset);
  EXPECT_EQ(medium.getRecFolderType(), eRecFolderNone);
  EXPECT_EQ(file, "whole folder.mp3");
  EXPECT_EQ(offset, 1500);

  medium.setRecFolderType(eRecFolderMemo);
  // Saving takes the folder from the medium passed in, so the remembered type changes from 7 to 0
  // and the keys now begin with the memo folder's name.
  storage.saveLastRecord(medium, "memo.mp3", 250);
  EXPECT_EQ(settings().getInt("last_internal_rectype", -1), eRecFolderMemo);
  EXPECT_EQ(settings().getValue("Короткие заметки file", ""), "memo.mp3");
  EXPECT_EQ(settings().getInt("Короткие заметки offset", 0), 250);
}

TEST_F(RecStorage, SaysTheRecordingMediumChoices)
{
  const struct {
    int value;
    spoken_test::Ids heard;
  } cases[] = {{0, {"INTERNAL_MEMORY"}}, {1, {"CHOOSE_CARD_EXT"}}, {2, {"MEDIA_USB"}}, {3, {"ERROR"}}};
  for (const auto& c : cases) {
    // The return value is 0 even for 3, which is no choice and is answered with the error message.
    EXPECT_EQ(cRecStorage::sayRecMedia(c.value), 0);
    EXPECT_EQ(spoken(), c.heard) << c.value;
  }
}

}  // namespace
