// The player's navigation levels, the record-folder cycle of the internal card and the
// position it stores for the next start.
#include "app/settings/cSettingsRuntime.h"
#include "books/player/tests/player_reader_fixture.h"
#include "storage/kvradb/cDbStorage.h"
#include "storage/media/cRecStorage.h"

#include <gtest/gtest.h>

namespace player_test {
namespace {

// The settings are one shared instance, so a value written through this is what a reader restores,
// and what a reader saves can be read back here.
cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

using PlayerLevels = cPlayerTest;

TEST_F(PlayerLevels, TheStoredLevelIsClampedAndDefaultsToFolders)
{
  // The unset case comes first because a stored value stays for the later ones. A 9 is brought
  // down to the highest level and -2 up to the lowest, while 3 is in range and kept.
  const struct {
    const char* stored;
    int level;
  } cases[] = {{nullptr, cBookMp3::ePassByFolders}, {"9", cBookMp3::ePassByBookmarks}, {"-2", cBookMp3::ePassByMedia},
               {"3", cBookMp3::ePassByLoudRewind}};
  for (const auto& c : cases) {
    if (c.stored) settings().setString("mp3_pass_by", c.stored);
    cBookMp3 reader;
    EXPECT_EQ(reader.restorePassBy(), c.level) << (c.stored ? c.stored : "unset");
    EXPECT_EQ(reader.passBy(), c.level);
  }
  cBookMp3 reader;
  reader.setPassBy(cBookMp3::ePassByFiles);
  reader.savePassBy();
  // The fallback of -1 is no level, so a value that was not saved could not pass.
  EXPECT_EQ(settings().getInt("mp3_pass_by", -1), cBookMp3::ePassByFiles);
}

TEST_F(PlayerLevels, ChangePassBySkipsLoudRewindOnlyInNavigationModeAndNeverWraps)
{
  known({"CHOOSE_CARD", "PASS_BY_FOLDERS", "PASS_BY_FILES", "LOUDREWIND", "PASS_BY_BOOKMARKS"});
  // From 2 a step up lands on 4 in navigation mode, passing over loud rewind, and on 3 otherwise.
  // At the ends, 4 and 0, the level stays but its name is said again. Without files either
  // direction leads to 0, the choice of card.
  const struct {
    int from;
    int direction;
    bool navMode;
    bool noFiles;
    int to;
    const char* said;
  } cases[] = {
      {2, 1, true, false, 4, "PASS_BY_BOOKMARKS"}, {4, -1, true, false, 2, "PASS_BY_FILES"},
      {2, 1, false, false, 3, "LOUDREWIND"},       {4, -1, false, false, 3, "LOUDREWIND"},
      {4, 1, false, false, 4, "PASS_BY_BOOKMARKS"}, {0, -1, false, false, 0, "CHOOSE_CARD"},
      {2, 1, false, true, 0, "CHOOSE_CARD"},       {3, -1, true, true, 0, "CHOOSE_CARD"},
  };
  for (const auto& c : cases) {
    cPlayerProbe reader;
    reader.setPassBy(c.from);
    reader.setNavMode(c.navMode);
    reader.setNoFiles(c.noFiles);
    // Throws away earlier prompts, so the comparison below sees those of this one change.
    spoken();
    reader.changePassBy(c.direction);
    EXPECT_EQ(reader.passBy(), c.to) << c.from << " by " << c.direction;
    EXPECT_EQ(spoken(), spoken_test::Ids{c.said}) << c.from << " by " << c.direction;
  }
}

TEST_F(PlayerLevels, NextRecFolderCyclesThroughTheFourFoldersAndStoresTheChoice)
{
  // Going forward, voice leads to FM and line-in wraps round to the memos. With no folder chosen,
  // next enters at the memos and previous at line-in. First and last ignore where the reader
  // stands. An unknown direction such as 7 keeps the folder, yet the call succeeds and the folder
  // is stored.
  const struct {
    int from;
    int direction;
    int to;
  } cases[] = {
      {eRecFolderLineIn, cBookMp3::eRecFolderNext, eRecFolderMemo},
      {eRecFolderMemo, cBookMp3::eRecFolderPrevious, eRecFolderLineIn},
      {eRecFolderVoice, cBookMp3::eRecFolderNext, eRecFolderFm},
      {eRecFolderNone, cBookMp3::eRecFolderNext, eRecFolderMemo},
      {eRecFolderNone, cBookMp3::eRecFolderPrevious, eRecFolderLineIn},
      {eRecFolderFm, cBookMp3::eRecFolderFirst, eRecFolderMemo},
      {eRecFolderVoice, cBookMp3::eRecFolderLast, eRecFolderLineIn},
      {eRecFolderVoice, 7, eRecFolderVoice},
  };
  for (const auto& c : cases) {
    cPlayerProbe reader;
    reader.setNavMode(true);
    cMedia medium = recordings(c.from);
    cMedia* media = &medium;
    const std::string none;
    // Puts the reader in the starting folder directly, with no loading that could choose another
    // one.
    reader.setLocation(media, &none, 0, false);
    ASSERT_TRUE(reader.next_rec_folder(c.direction)) << c.from << " by " << c.direction;
    EXPECT_EQ(top().m_media.getRecFolderType(), c.to) << c.from << " by " << c.direction;
    EXPECT_EQ(settings().getInt("rec_folder_type", -1), c.to);
  }
}

TEST_F(PlayerLevels, AFolderStepOnTheInternalCardOpensTheNextRecordFolder)
{
  known({"RECFOLDER_VOICE", "RECFOLDER_FM", "AUDIOFILE_NF", "FILE"});
  // The content is not real audio, because opening a folder here goes by the file names. The FM
  // folder is given no file, which the second step relies on.
  m_root.writeFile(recordFolderUtf8(eRecFolderMemo) + "/a.mp3", "x");
  m_root.writeFile(recordFolderUtf8(eRecFolderVoice) + "/b.mp3", "x");
  cPlayerProbe reader;
  cMedia medium = recordings(eRecFolderMemo);
  ASSERT_EQ(reader.loadBookForMedia(medium), 1);
  EXPECT_EQ(top().path_, "a.mp3");
  reader.setPassBy(cBookMp3::ePassByFolders);
  // Drops the prompts of opening, so the next reading starts with the folder step.
  spoken();

  ASSERT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(top().m_media.getRecFolderType(), eRecFolderVoice);
  EXPECT_EQ(top().path_, "b.mp3");
  EXPECT_FALSE(reader.noFiles());
  const spoken_test::Ids said = spoken();
  ASSERT_FALSE(said.empty());
  // Only the first prompt is fixed, as more may follow about the file that was opened.
  EXPECT_EQ(said.front(), "RECFOLDER_VOICE");

  // The step moves into the empty folder instead of skipping it, says that no audio file was found
  // and sets noFiles.
  ASSERT_TRUE(reader.stepByPassBy(true)) << "an empty folder keeps the mode";
  EXPECT_EQ(top().m_media.getRecFolderType(), eRecFolderFm);
  EXPECT_TRUE(reader.noFiles());
  EXPECT_EQ(spoken(), (spoken_test::Ids{"RECFOLDER_FM", "AUDIOFILE_NF"}));

  reader.setPassBy(cBookMp3::ePassByBookmarks);
  ASSERT_TRUE(reader.stepByPassBy(true));
  EXPECT_EQ(spoken(), spoken_test::Ids{"signal 4"}) << "recordings keep no bookmarks";
}

TEST_F(PlayerLevels, ThePositionIsStoredFromTwentySecondsOnOneSecondEarlier)
{
  // Below 20000 ms the start is stored, so 19999 gives 0. From there on one second is taken off:
  // 20000 gives 19000 and 65000 gives 64000.
  const struct {
    int offset;
    int stored;
  } cases[] = {{19999, 0}, {20000, 19000}, {0, 0}, {65000, 64000}};
  for (const auto& c : cases) {
    cBookMp3 reader;
    cMedia usb = disk();
    ASSERT_TRUE(usb.initMedia(false));
    const std::string path = "Music/a.mp3";
    reader.setLocation(&usb, &path, c.offset, false);
    reader.saveBookAndVolumePosition(nullptr);
    std::string storedPath;
    // Starts at a value that no case expects, so an offset of 0 has to come from the database.
    unsigned storedOffset = 1;
    ASSERT_TRUE(cDbStorageRtm::getInstance()->readLastDocForCard(kUsbId, "last_played_mp3", "path", storedPath,
                                                                 storedOffset));
    EXPECT_EQ(storedPath, path);
    EXPECT_EQ(storedOffset, static_cast<unsigned>(c.stored)) << c.offset;

    // The same offsets again for a recording, whose place is read back through cRecStorage and not
    // from the card's entry in the database.
    cMedia memo = recordings(eRecFolderVoice);
    const std::string record = "r.mp3";
    reader.setLocation(&memo, &record, c.offset, false);
    reader.saveBookAndVolumePosition(nullptr);
    // Starts with no folder chosen, so the voice folder found below can only come from what was
    // stored.
    cMedia found = recordings(eRecFolderNone);
    std::string file;
    // As above, -1 is never expected, so a stored 0 is told apart from nothing read.
    int offset = -1;
    cRecStorage().loadLastRecord(found, file, offset);
    EXPECT_EQ(found.getRecFolderType(), eRecFolderVoice) << "the folder last played is chosen";
    EXPECT_EQ(file, record);
    EXPECT_EQ(offset, c.stored) << c.offset;
  }
}

}  // namespace
}  // namespace player_test
