// The selection in the current recording: its marks and their order, what is said of times and
// recording numbers, and the edits that need a selection refusing without one.
#include "books/player/tests/player_editor_fixture.h"

#include <filesystem>
#include <functional>
#include <set>

using namespace editor_test;

namespace {

// Marks are positions in milliseconds from 0 up, so a negative value cannot be one.
constexpr int kUnset = -1;

class EditorSelectionTest : public EditorTest {
protected:
  // The names in a folder of the device root.
  std::set<std::string> namesIn(const std::string& devicePath) const
  {
    // A set has a fixed order, while a directory is listed in no particular one, so two listings
    // can be compared directly.
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath(devicePath)))
      names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(EditorSelectionTest, MarksKeepTheBeginBeforeTheEnd)
{
  const std::string name = "Запись 00001.mp3";
  makeRecording(kMemoFolder + "/" + name, {.seconds = 1});
  cBookMp3 reader;
  open(reader, eRecFolderMemo, name);

  // Equal marks are allowed, so begin and end may both be 8000, but a begin of 9000 against an end
  // of 8000 is refused. A refused mark leaves both old values standing. With only an end marked,
  // the begin reads as 0.
  struct Case {
    const char* name;
    int begin;  // marked before, or kUnset
    int end;
    bool marksBegin;
    int position;
    bool accepted;
    Ids said;
    unsigned beginAfter;
    unsigned endAfter;
  } cases[] = {
      {"a begin alone", kUnset, kUnset, true, 5000, true, {"REC_SEL_BEGIN_SET", "5", "SEC_3"}, 5000,
       cBookMp3::kNoSelectionEnd},
      {"an end alone", kUnset, kUnset, false, 8000, true, {"REC_SEL_END_SET", "8", "SEC_3"}, 0, 8000},
      {"an end before the begin", 5000, kUnset, false, 3000, false, {"REC_ERR_BEFORE"}, 5000,
       cBookMp3::kNoSelectionEnd},
      {"a begin after the end", kUnset, 8000, true, 9000, false, {"REC_ERR_AFTER"}, 0, 8000},
      {"a begin on the end", kUnset, 8000, true, 8000, true, {"REC_SEL_BEGIN_SET", "8", "SEC_3"}, 8000, 8000},
      {"an end on the begin", 3000, kUnset, false, 3000, true, {"REC_SEL_END_SET", "3", "SEC_2"}, 3000, 3000},
      {"a begin moved back", 5000, 8000, true, 1000, true, {"REC_SEL_BEGIN_SET", "1_2", "SEC_1"}, 1000, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // One reader serves all the cases, so the marks of the case before have to go first.
    reader.clearSelection();
    // These helpers assert that the mark is accepted, so the starting marks of a case must
    // themselves be in order.
    if (c.begin != kUnset) markBegin(reader, c.begin);
    if (c.end != kUnset) markEnd(reader, c.end);
    newLines();
    // A mark is taken from the cursor, so moving the offset decides where it lands.
    top().offset_ = c.position;
    EXPECT_EQ(c.marksBegin ? reader.setSelectionBegin() : reader.setSelectionEnd(), c.accepted);
    EXPECT_EQ(spoken(), c.said);
    EXPECT_EQ(reader.selectionBegin(), c.beginAfter);
    EXPECT_EQ(reader.selectionEnd(), c.endAfter);
  }
}

TEST_F(EditorSelectionTest, ATimeIsSaidInHoursMinutesAndSecondsLeavingOutZeros)
{
  // Fractions of a second are cut off, so 999 ms is said as 0 seconds. 3661000 ms is 1 hour, 1
  // minute and 1 second, and 7320000 ms is 2 hours and 2 minutes with the zero seconds left out. A
  // zero is said only when the whole time is zero.
  const struct {
    unsigned ms;
    Ids said;
  } cases[] = {
      {0, {"REC_SEL_END_SET", "0", "SEC_3"}},
      {999, {"REC_SEL_END_SET", "0", "SEC_3"}},
      {3600000, {"REC_SEL_END_SET", "1_1", "HOUR_1"}},
      {3661000, {"REC_SEL_END_SET", "1_1", "HOUR_1", "1_2", "MIN_1", "1_2", "SEC_1"}},
      {7320000, {"REC_SEL_END_SET", "2_1", "HOUR_2", "2_2", "MIN_2"}},
      {61000, {"REC_SEL_END_SET", "1_2", "MIN_1", "1_2", "SEC_1"}},
  };
  for (const auto& c : cases) {
    cBookMp3::sayTimeLabel("MSGID_REC_SEL_END_SET", c.ms);
    EXPECT_EQ(spoken(), c.said) << c.ms;
  }
}

TEST_F(EditorSelectionTest, OnlyARecordingsNameSaysItsNumber)
{
  // The number comes from the file's name without its leading zeros, so 00012 is said as 12, and
  // the 3 of RECORDS3 plays no part. A name with the right first word but no number stays silent,
  // as does ordinary music.
  const struct {
    std::string path;
    Ids said;
  } cases[] = {
      {cp1251("/Internal Card/RUNTIME/RECORDS/Короткие заметки/Запись 00012.mp3"), {"FILENUMBER", "12"}},
      {cp1251("/External Card/RECORDS3/Запись 7.mp3"), {"FILENUMBER", "7"}},
      {cp1251("Запись 00001.mp3"), {"FILENUMBER", "1_1"}},
      {"/External Card/music/song.mp3", {}},
      {cp1251("/External Card/Запись без номера.mp3"), {}},
  };
  for (const auto& c : cases) {
    cBookMp3::sayRecordNumber(c.path);
    EXPECT_EQ(spoken(), c.said) << c.path;
  }
}

TEST_F(EditorSelectionTest, EditsOfTheSelectionRefuseWithoutOne)
{
  const std::string name = "Запись 00001.mp3";
  const std::string file = kMemoFolder + "/" + name;
  const std::string original = makeRecording(file, {.seconds = 2});
  cBookMp3 reader;
  // The cursor stands at 1000 ms, inside the recording, which must not pass for a selection.
  open(reader, eRecFolderMemo, name, 1000);
  // Listed before the edits, so that a backup or an extracted piece left by a refused edit would
  // show as an extra name.
  const std::set<std::string> before = namesIn(kMemoFolder);

  const struct {
    const char* name;
    // The lambdas have different types, and std::function lets one table hold them.
    std::function<bool()> edit;
  } cases[] = {
      {"delete", [&reader] { return reader.deleteSelection(); }},
      {"replace", [&reader] { return reader.replaceSelection(); }},
      {"extract", [&reader] { return reader.exportRange(); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.edit());
    EXPECT_EQ(spoken(), (Ids{"NO_SELECTION"}));
    EXPECT_TRUE(sameBytes(bytesOf(file), original));
    EXPECT_EQ(namesIn(kMemoFolder), before);
    // The temporary file lies in the records root, outside the folder listed above, so it needs a
    // check of its own.
    EXPECT_FALSE(exists(kTemp));
  }
}

}  // namespace
