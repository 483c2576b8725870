// Pending announcements are spoken as one phrase in the fixed order, by the action chosen for
// the voicing scheme, and the spoken time of position and length.
#include "books/base/tests/book_fixture.h"

namespace {

// Arguments of one announce call. The scheme's number picks the action: in the cases below 5 asks
// for speech, 1 and 2 give signals 3 and 6, and 0 leaves the kind silent.
struct sAnnouncement {
  int kind;
  int actions[4];
};

struct sAnnounceCase {
  const char* name;
  int scheme;
  const char* folderName;  // Windows-1251
  std::vector<sAnnouncement> announcements;
  // Ids in the order heard, with signals and pauses listed among the words, so a misplaced pause
  // fails the case too.
  spoken_test::Ids spoken;
};

using BookAnnouncements = cBookTest;

const char* const kMusic = "\xcc\xf3\xe7\xfb\xea\xe0";  // a folder name

// One reader serves all the cases in turn, so a flush has to leave nothing behind for the next
// case.
TEST_F(BookAnnouncements, AreSpokenOnceInTheFixedOrderByTheScheme)
{
  known({"FRAGMENT_START", "NEXT_FOLDER", "FOLDER", "FILE", "BOOK", "FRAGMENT", "FILE_BEGIN", "ROOT_FOLDER",
         "BOOKMARK", "NEXT_FILE", "1ST_FILE_OF_FOLDER", "5", "3", "7"});
  // Book and fragment get different numbers, so the expected 5 and 3 show which getter supplied
  // which word.
  m_script->fileName = "01.mp3";
  m_script->bookNumber = 5;
  m_script->fragmentNumber = 3;
  const sAnnounceCase cases[] = {
      {"any call order gives the fixed order", 0, kMusic,
       {{60, {5, 5, 5, 5}}, {57, {5, 5, 5, 5}}, {27, {5, 5, 2, 0}}, {59, {5, 5, 5, 5}}},
       {"NEXT_FOLDER", "silence", "FOLDER", "text", "silence", "FILE", "text", "silence"}},
      {"numbers of book and fragment", 1, kMusic,
       {{53, {5, 5, 5, 5}}, {52, {5, 5, 5, 5}}, {51, {5, 5, 5, 5}}},
       {"BOOK", "5", "silence", "FRAGMENT", "3", "silence"}},
      {"the abbreviated scheme signals before the phrase", 2, kMusic,
       {{57, {5, 5, 5, 5}}, {27, {5, 5, 1, 0}}},
       {"signal 3", "FOLDER", "text", "silence"}},
      {"no voicing leaves the step silent", 3, kMusic, {{27, {5, 5, 2, 0}}, {58, {5, 5, 5, 5}}}, {"text", "silence"}},
      {"a kind announced twice takes the last action", 0, kMusic,
       {{0, {5, 5, 5, 5}}, {29, {5, 5, 5, 5}}, {0, {5, 5, 5, 5}}, {29, {2, 2, 2, 2}}},
       {"signal 6", "FRAGMENT_START", "silence"}},
      {"a signal action says nothing for its kind", 0, kMusic, {{72, {1, 1, 1, 1}}, {63, {5, 5, 5, 5}}},
       {"signal 3", "BOOKMARK", "7", "silence"}},
      {"the beginning of a file runs on without a pause", 0, kMusic, {{73, {5, 5, 5, 5}}, {72, {5, 5, 5, 5}}},
       {"FILE_BEGIN", "1ST_FILE_OF_FOLDER", "silence"}},
      {"an empty folder name is the root folder", 0, "", {{57, {5, 5, 5, 5}}}, {"ROOT_FOLDER", "silence"}},
      {"never-spoken kinds are dropped", 0, kMusic, {{64, {5, 5, 5, 5}}, {66, {5, 5, 5, 5}}}, {}},
  };
  for (const sAnnounceCase& c : cases) {
    // Set before announcing and left alone until after the flush, so both work under the same
    // scheme.
    g_aloud_scheme = c.scheme;
    m_script->name = c.folderName;
    for (const sAnnouncement& a : c.announcements)
      m_reader.announce(a.kind, a.actions[0], a.actions[1], a.actions[2], a.actions[3]);
    m_reader.flushAnnouncements();
    // Checked even where nothing is spoken: the kinds that are dropped must leave the pending list
    // as well.
    EXPECT_EQ(m_reader.pendingCount(), 0u) << c.name;
    EXPECT_EQ(spoken(), c.spoken) << c.name;
  }
}

// Scheme 7 has no entry among the four actions, so taking the kind reports false even though all
// four ask for speech.
TEST_F(BookAnnouncements, ASchemeOutsideTheFourStoresNothingToDo)
{
  known({"NEXT_FILE"});
  g_aloud_scheme = 7;
  m_reader.announce(29, 5, 5, 5, 5);
  EXPECT_FALSE(m_reader.takeAnnouncement(29));
  EXPECT_FALSE(m_reader.takeAnnouncement(29));
  g_aloud_scheme = 0;
  m_reader.announce(29, 0, 5, 5, 5);
  // Under scheme 0 the first call gives action 0 and this one action 5; the later call counts, so
  // the take below succeeds.
  m_reader.announce(29, 5, 0, 0, 0);
  EXPECT_TRUE(m_reader.takeAnnouncement(29));
  // takeAnnouncement reports and removes without voicing, hence the empty transcript.
  EXPECT_EQ(spoken(), spoken_test::Ids{});
}

// Milliseconds are cut, not rounded: 5999 is said as 5 seconds. A total of 0xFFFFFFFF stands for
// an unknown length and is said as such.
TEST_F(BookAnnouncements, PositionAndLengthAreWholeSeconds)
{
  const struct {
    unsigned posMs;
    unsigned totalMs;
    spoken_test::Ids spoken;
  } cases[] = {
      {5999, 0xFFFFFFFFu, {"5", "SEC_3", "COMMON_TIME", "UNKNOWN_NEUTRAL"}},
      {3000, 7000, {"3", "SEC_2", "COMMON_TIME", "7", "SEC_3"}},
  };
  known({"5", "3", "7", "SEC_2", "SEC_3", "COMMON_TIME", "UNKNOWN_NEUTRAL"});
  for (const auto& c : cases) {
    cComplexPhrase phrase(0);
    AppendPositionAndTotalTime(phrase, c.posMs, c.totalMs);
    spoken_test::Ids ids;
    // The phrase is not flushed here, so the words are read from its chunks instead of from what
    // was played.
    for (const auto& chunk : phrase.chunks()) {
      const std::string line = chunk.transcript;
      // Without a space find gives npos, and substr then keeps the whole line.
      const std::string word = line.substr(0, line.find(' '));
      ids.push_back(word.rfind("MSGID_", 0) == 0 ? word.substr(6) : word);
    }
    EXPECT_EQ(ids, c.spoken) << c.posMs;
  }
}

}  // namespace
