// Playing the current file: the position and length learned from playback, the rate kept
// within its limits, an unplayable file reported by name, and the context menu offered for
// recordings and for other files.
#include "app/menus/MenuElement.h"
#include "app/settings/cSettingsRuntime.h"
#include "books/player/tests/player_reader_fixture.h"
#include "radio/mp3rec/device_recording_header.h"
#include "sound/player/PlayResult.h"
#include "testsupport/tone_wav.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace player_test {
namespace {

// Runs cBookMp3 against files written on a temporary device root and checks what it plays, says
// and offers in its menu. Each test writes its files first, loads them through a medium and only
// then calls play() or menuItems(). The reader keeps its place in the program-wide cStackMp3Doc,
// so a test reads the offset from the top element there and clears that stack before another
// reader takes over. Rates go through the shared runtime settings, which the helper below fetches.
cSettingsRuntime& playSettings() { return *cSettingsRuntime::getInstance(true); }

using PlayerPlay = cPlayerTest;

TEST_F(PlayerPlay, PlaybackTeachesPositionAndLengthAndKeepsTheRateWithinItsLimits)
{
  writeOnDisk("tone.wav", toneWav(8000, 1, 2));
  playSettings().setInt("rate_mp3", 20, false);
  cBookMp3 reader;
  cMedia usb = disk();
  ASSERT_EQ(reader.loadBookForMedia(usb), 1);
  int position = -1;
  int total = -1;
  EXPECT_FALSE(reader.getAbsolutePlaypos(&position, &total)) << "no length before the first playback";
  EXPECT_FALSE(reader.setAbsolutePlaypos(1000, 1));
  // The result is dropped here so that the list taken after play() is about the playback and not
  // about the loading.
  spoken();

  EXPECT_EQ(reader.play(), ePlayFragmentCompleted);
  EXPECT_EQ(playSettings().getInt("rate_mp3", -1), 15) << "a rate stored past the top plays and is kept at the top";
  const spoken_test::Ids said = spoken();
  EXPECT_EQ(std::find(said.begin(), said.end(), "signal 4"), said.end()) << "clamped before it was used";
  ASSERT_TRUE(reader.getAbsolutePlaypos(&position, &total));
  EXPECT_EQ(total, 2000);
  EXPECT_GT(position, 0);
  // The same call failed before playback. Now the length is known, and 1500 lies within the 2000
  // ms, so the offset lands in the shared stack's current element.
  ASSERT_TRUE(reader.setAbsolutePlaypos(1500, 1));
  EXPECT_EQ(top().offset_, 1500);
}

TEST_F(PlayerPlay, AnUnplayableFileIsNamedAndEndsWithAnError)
{
  known({"ERROR", "FILE"});
  cBookMp3 reader;
  cMedia usb = disk();
  writeOnDisk("tone.wav", toneWav(8000, 1, 1));
  ASSERT_EQ(reader.loadBookForMedia(usb), 1);
  // The file must go after the load and before play(): the load needs it to succeed, and playback
  // then finds nothing to open.
  m_root.remove(std::string(kDisk) + "/tone.wav");
  spoken();
  EXPECT_EQ(reader.play(), ePlayError);
  const spoken_test::Ids said = heard();
  // Stops the test before the indexing below could run past a shorter list.
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(said[0], "ERROR");
  EXPECT_EQ(said[2], "FILE");
  EXPECT_NE(said.back().find("tone"), std::string::npos) << said.back();
}

std::vector<std::string> messagesOf(const std::vector<MenuElement*>& items)
{
  std::vector<std::string> out;
  // A null item turns into a visible mismatch in the comparison instead of a crash.
  for (const MenuElement* item : items) out.push_back(item ? item->m_msg_on_select : "<missing>");
  return out;
}

TEST_F(PlayerPlay, TheMenuOffersTheEditorForRecordingsAndBookmarksForOtherFiles)
{
  // Building from the iterator pair keeps every header byte, zeros included. Both r.mp3 files get
  // these same bytes, so their menus can differ only through the medium.
  const std::string recording =
      std::string(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end()) + "frames";
  const std::vector<std::string> tail = {"MSGID_JUMP_BY_TIME_BACKW", "MSGID_JUMP_BY_TIME_FORW", "MSGID_JMP_BKM_NUM",
                                         "MSGID_DEL_ALL_BKMRKS"};
  const std::vector<std::string> editor = {
      "MSGID_DEL_RECORD",        "MSGID_REC_SEL_BEGIN", "MSGID_REC_SEL_END",  "MSGID_REC_SEL_CANCEL",
      "MSGID_REC_SEL_DEL",       "MSGID_REC_SEL_REPLACE", "MSGID_REC_EXTRACT_RANGE", "MSGID_REC_AT_END",
      "MSGID_REC_INSERT",        "MSGID_REC_EDIT_UNDO",   "MSGID_EQ_SETTINGS"};

  m_root.writeFile(recordFolderUtf8(eRecFolderMemo) + "/r.mp3", recording);
  cBookMp3 internal;
  cMedia memo = recordings(eRecFolderMemo);
  ASSERT_EQ(internal.loadBookForMedia(memo), 1);
  std::vector<std::string> expected = {"MSGID_EXPORT_ONE", "MSGID_EXPORT_ALL", "MSGID_DEL_RECORD", "MSGID_DEL_ALL_RECS"};
  // Skips the editor's first entry, since MSGID_DEL_RECORD already stands among the four above: 4
  // + 10 gives the fourteen, and the tail makes 18.
  expected.insert(expected.end(), editor.begin() + 1, editor.end());
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(messagesOf(internal.menuItems(false)), expected) << "fourteen before the tail";
  // Without this the next reader would find this one's location as the current one.
  cStackMp3Doc::instance().clear();

  writeOnDisk("r.mp3", recording);
  cBookMp3 external;
  cMedia usb = disk();
  ASSERT_EQ(external.loadBookForMedia(usb), 1);
  expected = editor;
  expected.insert(expected.end(), tail.begin(), tail.end());
  EXPECT_EQ(messagesOf(external.menuItems(false)), expected) << "eleven before the tail";
  cStackMp3Doc::instance().clear();

  // Leaves song.mp3 as the disk's only audio file, so the third reader cannot open the recording
  // instead.
  m_root.remove(std::string(kDisk) + "/r.mp3");
  writeOnDisk("song.mp3", "ID3 not a recording");
  cBookMp3 player;
  ASSERT_EQ(player.loadBookForMedia(usb), 1);
  const std::vector<std::string> plain = {"MSGID_EQ_SETTINGS",        "MSGID_DEL_ALL_BKMRKS",
                                          "MSGID_DEL_RECORD",         "MSGID_JUMP_BY_TIME_BACKW",
                                          "MSGID_JUMP_BY_TIME_FORW",  "MSGID_JMP_BKM_NUM"};
  EXPECT_EQ(messagesOf(player.menuItems(false)), plain);
  std::vector<std::string> recent = plain;
  // Goes in right after MSGID_EQ_SETTINGS; the copy leaves the plain list unchanged.
  recent.insert(recent.begin() + 1, "MSGID_DELETE_BOOKMARK");
  EXPECT_EQ(messagesOf(player.menuItems(true)), recent) << "the bookmark window adds its deletion";
}

}  // namespace
}  // namespace player_test
