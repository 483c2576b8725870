// The edits of a recording: cutting the selection out, undo, pieces recorded into the recording
// at the position, in place of the selection or at its end, the selection extracted into a new
// recording; and the recording left byte for byte as it was whenever an edit cannot be done or
// a ".bak" of the user's own stands where the backup goes; every recording an edit, an
// extraction or a copy to the card makes is on the medium, under its name, before "done".
#include "books/player/tests/player_editor_fixture.h"

#include "app/win32any/tests/sync_recorder.h"
#include "books/player/recording_menu.h"

#include <fstream>
#include <functional>
#include <sstream>

using namespace editor_test;

namespace {

const std::string kName = "Запись 00001.mp3";
const std::string kFile = kMemoFolder + "/" + kName;
const std::string kBackup = kMemoFolder + "/Запись 00001.bak";
// It shares the recording's stem, so the prefix match on the stem in the sync test also finds
// bytes that were written under this name and renamed afterwards.
const std::string kJoined = kMemoFolder + "/Запись 00001.new";

// The result is truncated to whole samples: 1500 ms at 48000 Hz is samplesOf(1.5, 48000) = 72000.
long samplesOf(double seconds, int rate) { return static_cast<long>(seconds * rate); }

// Presses Play on a menu item the way the menu does and returns the handler's answer, true meaning
// that the menu stays open. The id must be one that recording_menu_item knows, as its null result
// is not checked here.
bool playItem(cBookMp3& reader, const char* msgid)
{
  MenuElement* item = recording_menu_item(msgid);
  // The handler casts the void* back to cBookReader* before its dynamic_cast to cBookMp3, so the
  // pointer has to be converted to that base first. Handing over the cBookMp3* itself would be
  // undefined if the base does not sit at the same address.
  return item->m_onPressPlayButton(0, static_cast<cBookReader*>(&reader));
}

// Runs deleteSelection with a begin mark alone, with both marks and with an end mark alone. A
// missing begin counts as the start of the recording and a missing end as its end.
TEST_F(EditorTest, DeletingTheSelectionKeepsWhatLiesOutsideIt)
{
  const struct {
    const char* name;
    sAudio audio;
    int begin;  // -1: not marked
    int end;
    // Allowed error of the decoded length in samples. MP3 audio is stored in whole frames, so a
    // cut need not match the marks to the sample, and the frame constant differs with the sample
    // rate.
    long frame;
  } cases[] = {
      {"a begin alone reaches the end", {.seconds = 8}, 5000, -1, kFrame22k},
      {"a range inside", {.seconds = 8}, 2000, 4000, kFrame22k},
      {"an end alone starts at the beginning", {.seconds = 6, .rate = 48000, .kbps = 64}, -1, 1500, kFrame48k},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is shared by the cases, so the backup of the previous one goes first; the backup
    // compared below can then only come from this case's edit.
    m_root.remove(kBackup);
    const std::string original = makeRecording(kFile, c.audio);
    const long originalLength = decodedLength(kFile);
    cBookMp3 reader;
    open(reader, eRecFolderMemo, kName);
    if (c.begin >= 0) markBegin(reader, c.begin);
    if (c.end >= 0) markEnd(reader, c.end);
    // Marking speaks too. Starting afresh here makes the empty list below a statement about
    // deleteSelection alone: on success it says nothing itself.
    newLines();

    EXPECT_TRUE(reader.deleteSelection());
    EXPECT_EQ(spoken(), Ids{});
    // Turns the marks into the expected cut. For the 48000 Hz case it runs from 0 to 1500 ms, that
    // is 72000 samples, and the new length must be the original one less 72000, within a frame.
    // With a begin alone the original length cancels out and what remains is the samples before
    // the mark.
    const long removedFrom = c.begin < 0 ? 0 : samplesOf(c.begin / 1000.0, c.audio.rate);
    const long removedTo = c.end < 0 ? originalLength : samplesOf(c.end / 1000.0, c.audio.rate);
    EXPECT_NEAR(decodedLength(kFile), originalLength - (removedTo - removedFrom), c.frame);
    EXPECT_TRUE(sameBytes(bytesOf(kBackup), original)) << "the backup is the recording before the edit";
    EXPECT_FALSE(reader.hasSelection());
    newLines();
  }
}

TEST_F(EditorTest, UndoBringsBackTheRecordingOnceAndStartsItFromTheBeginning)
{
  const std::string original = makeRecording(kFile, {.seconds = 4});
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kName);
  markBegin(reader, 1000);
  markEnd(reader, 2000);
  ASSERT_TRUE(reader.deleteSelection());
  // Makes sure the edit really changed the file; otherwise the comparison after the undo would
  // pass without anything having been restored.
  ASSERT_FALSE(sameBytes(bytesOf(kFile), original));
  EXPECT_TRUE(reader.hasEditBackup());
  newLines();

  // Moves the position off the beginning, so that the zero expected after the undo proves that
  // undoEdit reset it.
  top().offset_ = 2500;
  EXPECT_TRUE(reader.undoEdit());
  EXPECT_TRUE(sameBytes(bytesOf(kFile), original));
  EXPECT_FALSE(exists(kBackup));
  EXPECT_EQ(top().offset_, 0);
  EXPECT_EQ(spoken(), (Ids{"DONE", "FILENUMBER", "1_1"}));

  // The first undo used up the backup, so a second one fails and leaves the file alone. It is also
  // silent: the single message expected below comes from the menu handler, which asks
  // hasEditBackup before it offers a confirmation and keeps the menu open.
  EXPECT_FALSE(reader.undoEdit());
  EXPECT_TRUE(playItem(reader, "MSGID_REC_EDIT_UNDO"));
  EXPECT_EQ(spoken(), (Ids{"UNDO_IMPOSSIBLE"}));
  EXPECT_TRUE(sameBytes(bytesOf(kFile), original));
}

// Each way of adding a recorded piece is checked against the same picture: where the loud part
// starts, how much the recording grew, what was said and which files remain. An insertion has
// equal begin and end, since it replaces nothing.
TEST_F(EditorTest, PiecesRecordedIntoTheRecordingLengthenItByThemselves)
{
  constexpr int kAtEnd = -1;
  struct Case {
    const char* name;
    std::function<bool(cBookMp3&)> edit;
    int begin;  // ms, or kAtEnd
    int end;    // the part of the recording the piece takes the place of ends here
    // Ids expected after "REC_FINISHED". The menu case has one more than the direct call, because
    // the handler adds its own message once selectionRecordAtEnd succeeds.
    Ids saidAfter;
  } cases[] = {
      {"inserted at the position",
       [](cBookMp3& reader) {
         top().offset_ = 2000;
         return reader.insertRecording();
       },
       2000, 2000, {"DONE", "FILENUMBER", "1_1"}},
      {"in place of the selection",
       [](cBookMp3& reader) {
         markBegin(reader, 1000);
         markEnd(reader, 3000);
         return reader.replaceSelection();
       },
       1000, 3000, {"DONE", "FILENUMBER", "1_1"}},
      {"at the end", [](cBookMp3& reader) { return reader.selectionRecordAtEnd(); }, kAtEnd, kAtEnd,
       {"DONE", "FILENUMBER", "1_1"}},
      {"at the end from the menu", [](cBookMp3& reader) { return playItem(reader, "MSGID_REC_AT_END"); }, kAtEnd,
       kAtEnd, {"DONE", "FILENUMBER", "1_1", "REC_AT_END_DONE"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.remove(kBackup);
    const std::string original = makeRecording(kFile, {.seconds = 4});
    const long originalLength = decodedLength(kFile);
    cBookMp3 reader;
    open(reader, eRecFolderMemo, kName);

    EXPECT_TRUE(withRecordedPiece([&] { return c.edit(reader); }));
    Ids said = spoken();
    // Marks said before the recording are not what this case is about.
    while (!said.empty() && said.front() != "RECORD_START") said.erase(said.begin());
    Ids expected = {"RECORD_START", "REC_FINISHED"};
    expected.insert(expected.end(), c.saidAfter.begin(), c.saidAfter.end());
    EXPECT_EQ(said, expected);

    bool clean = false;
    const std::vector<int16_t> samples = decode(kFile, clean);
    // The piece ends on a frame boundary, so what follows it decodes too.
    EXPECT_TRUE(clean) << "the edited recording decodes without errors";
    // The part replaced, in samples, and the growth beyond what was kept. For the selection from
    // 1000 to 3000 ms, from is 22050 and to is 66150, so 44100 samples are taken off the original
    // length before comparing. For an insertion, or a piece at the end, from equals to and growth
    // is simply the difference in length.
    const long from = c.begin == kAtEnd ? originalLength : samplesOf(c.begin / 1000.0, 22050);
    const long to = c.end == kAtEnd ? originalLength : samplesOf(c.end / 1000.0, 22050);
    const long growth = static_cast<long>(samples.size()) - (originalLength - (to - from));
    const auto [loudFrom, loudTo] = loudSpan(samples);
    // The piece is the only loud part: it starts where the edit put it (after the encoder's
    // delay), and the recording grew by the piece, give or take the frames the encoder pads.
    EXPECT_GT(loudTo - loudFrom, samplesOf(0.4, 22050));
    EXPECT_GE(loudFrom, from - kFrame22k);
    EXPECT_LE(loudFrom, from + 6 * kFrame22k);
    EXPECT_GE(growth, loudTo - loudFrom - 2 * kFrame22k);
    EXPECT_LE(growth, loudTo - loudFrom + 8 * kFrame22k);

    EXPECT_TRUE(sameBytes(bytesOf(kBackup), original));
    EXPECT_FALSE(exists(kTemp));
    EXPECT_FALSE(exists(kJoined));
    EXPECT_EQ(kbd_pending_key(), 0) << "the key that ended the recording does not act afterwards";
    EXPECT_FALSE(reader.hasSelection());
    newLines();
  }
}

// The new number follows the highest one in the folder being read and does not fill gaps: with
// 00001 and 00003 present the extraction becomes 00004. When the whole recordings folder is open
// the new file goes into that folder itself, where numbering starts at 1 although a subfolder
// already holds a 00001.
TEST_F(EditorTest, ExtractingTheSelectionMakesTheNextRecordingOfTheFolder)
{
  const struct {
    const char* name;
    int folderType;
    std::string opened;  // relative to the medium's root
    std::vector<std::string> others;
    std::string made;
    Ids said;
  } cases[] = {
      {"a record folder", eRecFolderMemo, kName, {kMemoFolder + "/Запись 00003.mp3"},
       kMemoFolder + "/Запись 00004.mp3", {"DONE", "FILENUMBER", "4"}},
      {"the whole recordings folder", eRecFolderNone, "Короткие заметки/" + kName, {},
       kVoiceFolder + "/Запись 00001.mp3", {"DONE", "FILENUMBER", "1_1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string original = makeRecording(kFile, {.seconds = 6});
    // These files hold plain text, not audio; they are there for the numbers in their names.
    for (const std::string& other : c.others) m_root.writeFile(other, "another recording");
    cBookMp3 reader;
    open(reader, c.folderType, c.opened);
    markBegin(reader, 2000);
    markEnd(reader, 5000);
    newLines();

    EXPECT_TRUE(reader.exportRange());
    EXPECT_EQ(spoken(), c.said);
    const std::string made = bytesOf(c.made);
    ASSERT_GE(made.size(), kDeviceRecordingHeader.size());
    // The extraction must begin with the same header bytes as the recording it came from, not just
    // with audio frames.
    EXPECT_EQ(made.substr(0, kDeviceRecordingHeader.size()), original.substr(0, kDeviceRecordingHeader.size()));
    EXPECT_NEAR(decodedLength(c.made), samplesOf(3.0, 22050), kFrame22k);
    EXPECT_TRUE(sameBytes(bytesOf(kFile), original));
    EXPECT_FALSE(reader.hasSelection());
    // The medium outlives the case, so whatever would influence the numbering in the next one is
    // taken away.
    m_root.remove(c.made);
    for (const std::string& other : c.others) m_root.remove(other);
  }
}

TEST_F(EditorTest, AnEditThatCannotBeDoneLeavesTheRecordingAsItWas)
{
  // The recording header followed by no audio at all.
  const std::string damaged =
      std::string(kDeviceRecordingHeader.begin(), kDeviceRecordingHeader.end()) + std::string(4000, 'x');
  struct Case {
    const char* name;
    std::function<bool(cBookMp3&)> edit;
    Ids said;
  } cases[] = {
      {"delete", [](cBookMp3& reader) { return reader.deleteSelection(); }, {}},
      {"replace", [](cBookMp3& reader) { return reader.replaceSelection(); }, {"FILE_FORMAT_UNKN"}},
      {"insert", [](cBookMp3& reader) { return reader.insertRecording(); }, {"FILE_FORMAT_UNKN"}},
      {"record at the end", [](cBookMp3& reader) { return reader.selectionRecordAtEnd(); }, {"FILE_FORMAT_UNKN"}},
      {"extract", [](cBookMp3& reader) { return reader.exportRange(); }, {"ERROR"}},
  };
  // Written once, with one reader for all the cases: as no edit may change the file, every case
  // must still find it as the first one did.
  m_root.writeFile(kFile, damaged);
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kName);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Marked anew for each case, so that none depends on whether the failed edit before it kept
    // the selection.
    markBegin(reader, 1000);
    newLines();
    EXPECT_FALSE(c.edit(reader));
    // The edits that need the microphone refuse before "RECORD_START", so the user does not record
    // a piece that has nowhere to go.
    EXPECT_EQ(spoken(), c.said);
    EXPECT_TRUE(sameBytes(bytesOf(kFile), damaged));
    // The last name is the one an extraction would take next, so a half-made result would show up
    // here.
    for (const std::string& left : {kBackup, kJoined, kTemp, kMemoFolder + "/Запись 00002.mp3"})
      EXPECT_FALSE(exists(left)) << left;
  }
}

TEST_F(EditorTest, APieceThatCannotBeJoinedLeavesTheRecordingAsItWas)
{
  // The microphone always records two channels, which no single-channel recording can take.
  const std::string original = makeRecording(kFile, {.seconds = 3, .channels = 1});
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kName, 1000);

  // Unlike a damaged file, this mismatch comes out only after the piece has been recorded, hence
  // "ERROR" after "REC_FINISHED". By then the temporary recording exists, and it has to be removed
  // along with any backup.
  EXPECT_FALSE(withRecordedPiece([&reader] { return reader.insertRecording(); }));
  EXPECT_EQ(spoken(), (Ids{"RECORD_START", "REC_FINISHED", "ERROR"}));
  EXPECT_TRUE(sameBytes(bytesOf(kFile), original));
  EXPECT_FALSE(exists(kBackup));
  EXPECT_FALSE(exists(kTemp));
}

TEST_F(EditorTest, AUsersOwnBakFileIsNeverReplacedNorRestored)
{
  const std::string users = "my own notes, not a recording";
  const std::string original = makeRecording(kFile, {.seconds = 3});
  m_root.writeFile(kBackup, users);
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kName);

  struct Case {
    const char* name;
    std::function<bool(cBookMp3&)> edit;
  } cases[] = {
      {"delete", [](cBookMp3& reader) { return reader.deleteSelection(); }},
      {"replace", [](cBookMp3& reader) { return reader.replaceSelection(); }},
      {"insert", [](cBookMp3& reader) { return reader.insertRecording(); }},
      {"record at the end", [](cBookMp3& reader) { return reader.selectionRecordAtEnd(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    markBegin(reader, 1000);
    newLines();
    EXPECT_FALSE(c.edit(reader));
    EXPECT_EQ(spoken(), (Ids{"ERROR"})) << "nothing is recorded for an edit that cannot be done";
    EXPECT_TRUE(sameBytes(bytesOf(kFile), original));
    EXPECT_TRUE(sameBytes(bytesOf(kBackup), users));
    EXPECT_FALSE(exists(kTemp));
  }

  // A file of the backup's name is not enough: hasEditBackup must tell the editor's own backup
  // from this one, or undo would overwrite the recording with the user's notes.
  EXPECT_FALSE(reader.hasEditBackup());
  EXPECT_FALSE(reader.undoEdit());
  EXPECT_TRUE(playItem(reader, "MSGID_REC_EDIT_UNDO"));
  EXPECT_EQ(spoken(), (Ids{"UNDO_IMPOSSIBLE"}));
  EXPECT_TRUE(sameBytes(bytesOf(kFile), original));

  // Comes last because it removes the recording. deleteRecord finds that the ".bak" is not an
  // editor's backup, skips its deletion and still reports success with "done".
  EXPECT_TRUE(reader.deleteRecord());
  EXPECT_EQ(spoken(), (Ids{"DONE"}));
  EXPECT_FALSE(exists(kFile));
  EXPECT_TRUE(sameBytes(bytesOf(kBackup), users));
}

TEST_F(EditorTest, RestoringNeedsTheBackupButNotTheTemporaryRecordingGone)
{
  const std::string original = makeRecording(kFile, {.seconds = 2});
  cBookMp3 reader;
  open(reader, eRecFolderMemo, kName);
  EXPECT_FALSE(reader.restoreBackup()) << "without a backup the recording is the only copy and stays";
  EXPECT_TRUE(sameBytes(bytesOf(kFile), original));

  std::string backup;
  std::string file;
  // Fills in both paths and puts the original aside, so the recording can then be overwritten as
  // if an edit had stopped halfway.
  ASSERT_TRUE(reader.makeBackup(backup, file));
  m_root.writeFile(kFile, "half written");
  // Writing a file below kTemp turns that path into a folder, which cannot be deleted as a file.
  // Restoring must succeed in spite of that.
  m_root.writeFile(kTemp + "/inside", "a folder in the temporary recording's place");

  EXPECT_TRUE(reader.restoreBackup());
  EXPECT_TRUE(sameBytes(bytesOf(kFile), original));
  EXPECT_FALSE(exists(kBackup));
}

// A power cut while an edit writes the new recording (or an undo brings the old one back) finds
// the recording whole under its name: it is as it was when the new one's bytes reach the medium.
TEST_F(EditorTest, EveryNewRecordingIsOnTheMediumUnderItsNameBeforeDoneIsSaid)
{
  struct Case {
    const char* name;
    // Preparation kept apart from the edit, so that its own changes, syncs and speech are over
    // before the recorder starts.
    std::function<void(cBookMp3&)> before;
    std::function<bool(cBookMp3&)> edit;
    // Where the new recording ends up. The two copies depend on their order: the first takes
    // RECORDS1, which stays on the card, so the folder copy gets RECORDS2.
    std::string made;
  } cases[] = {
      {"a deleted selection", [](cBookMp3& reader) { markBegin(reader, 1000); },
       [](cBookMp3& reader) { return reader.deleteSelection(); }, kFile},
      {"a piece inserted", [](cBookMp3&) { top().offset_ = 1000; },
       [this](cBookMp3& reader) { return withRecordedPiece([&reader] { return reader.insertRecording(); }); }, kFile},
      {"a piece at the end", [](cBookMp3&) {},
       [this](cBookMp3& reader) { return withRecordedPiece([&reader] { return reader.selectionRecordAtEnd(); }); },
       kFile},
      {"an undo",
       [](cBookMp3& reader) {
         markBegin(reader, 1000);
         // A fatal assertion leaves only this lambda, not the test, so the case goes on after a
         // failure here.
         ASSERT_TRUE(reader.deleteSelection());
       },
       [](cBookMp3& reader) { return reader.undoEdit(); }, kFile},
      {"an extraction", [](cBookMp3& reader) { markBegin(reader, 1000); },
       [](cBookMp3& reader) { return reader.exportRange(); }, kMemoFolder + "/Запись 00002.mp3"},
      {"a copy to the card", [](cBookMp3&) {}, [](cBookMp3& reader) { return reader.exportOne(); },
       "/External Card/RECORDS1/" + kName},
      {"the folder copied to the card", [](cBookMp3&) {}, [](cBookMp3& reader) { return reader.exportAll(); },
       "/External Card/RECORDS2/" + kName},
  };
  const std::string said = m_transcript;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_root.remove(kBackup);
    makeRecording(kFile, {.seconds = 3});
    cBookMp3 reader;
    open(reader, eRecFolderMemo, kName);
    c.before(reader);
    // Read after the preparation: in the undo case "as it was" means the recording with its
    // selection already cut out, not the one first made.
    const std::string original = bytesOf(kFile);
    newLines();
    // What this case has said when a sync comes, after whether the recording is as it was.
    const std::streamoff from = std::ifstream(said, std::ios::ate).tellg();
    const std::string recording = m_root.hostPath(kFile);
    // The callback's text becomes the note of a sync. The state of the recording is put first, so
    // that it can be tested as a prefix, and the speech so far follows.
    cSyncRecorder recorder([&said, from, &recording, &original] {
      std::ifstream transcript(said);
      transcript.seekg(std::max<std::streamoff>(from, 0));
      std::stringstream text;
      text << transcript.rdbuf();
      std::ifstream file(recording, std::ios::binary);
      std::stringstream bytes;
      bytes << file.rdbuf();
      return (bytes.str() == original ? "[recording as it was]\n" : "[recording changed]\n") + text.str();
    });
    ASSERT_TRUE(c.edit(reader));
    const std::string host = m_root.hostPath(c.made);
    const long long size = static_cast<long long>(bytesOf(c.made).size());
    const std::string stem = host.substr(0, host.rfind('.'));
    const std::string folder = host.substr(0, host.rfind('/'));
    const auto syncs = recorder.syncs();
    // Its whole bytes (under the name they were written under), then its name in the folder.
    const auto bytes = std::find_if(syncs.begin(), syncs.end(), [&](const cSyncRecorder::sSync& sync) {
      // The stem also fits the ".new" and ".bak" names, so the size must equal that of the
      // finished recording as well.
      return !sync.folder && sync.hostPath.rfind(stem, 0) == 0 && sync.size == size;
    });
    ASSERT_NE(bytes, syncs.end()) << "the new recording's bytes were not synced";
    // Applies only when the recording itself is replaced through another name. Extractions and
    // copies have a different target and leave the source alone.
    if (c.made == kFile && bytes->hostPath != host) {
      EXPECT_EQ(bytes->note.rfind("[recording as it was]", 0), 0u) << "the recording was gone while its edit was written";
    }
    // The search starts at the sync of the bytes, so a folder sync that came earlier does not
    // count: a name must not reach the medium ahead of its contents.
    const auto name = std::find_if(bytes, syncs.end(), [&](const cSyncRecorder::sSync& sync) {
      return sync.folder && sync.hostPath == folder;
    });
    ASSERT_NE(name, syncs.end()) << "its folder was not synced after its bytes";
    EXPECT_EQ(name->note.find("MSGID_DONE"), std::string::npos) << "done was said before its name was synced";
    EXPECT_FALSE(exists(kJoined));
    EXPECT_FALSE(exists(kMemoFolder + "/Запись 00002.new"));
    // Removes the extraction's result, which the later copy of the whole folder would otherwise
    // take along.
    m_root.remove(kMemoFolder + "/Запись 00002.mp3");
  }
}

}  // namespace
