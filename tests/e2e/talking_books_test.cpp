// The main road through both book modes, as a reader takes it with the device's keys: DAISY
// books and a Bookvane talking book on the card are played, moved through by their navigation
// levels and by time, and bookmarked; the device is switched off and on and each mode goes on
// where it stopped; a card pulled while a book plays loses nothing.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/cBookvaneMaker.h"
#include "testsupport/cDaisyBookMaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kDaisy202Folder = "/External Card/DAISY/b2";
const std::string kDaisy3Folder = "/External Card/DAISY/b3";
const std::string kTalkingFolder = "/External Card/Books";
const std::string kTalkingName = "Tale";

// Clips and fragments long enough that none ends on its own while the test listens.
constexpr int kClipMs = 60000;
// One minute into the talking book is 25 s into its second fragment: past the 20 s below which
// a stopped position is kept as the fragment's start. That fragment lasts five minutes, so that
// playback stays in it after the jump however late the keys that follow are handled.
constexpr int kFragmentMs = 35000;
constexpr int kSecondFragmentMs = 300000;

// DAISY 2.02: six clips, one audio file each; level-1 headings at clips 0 and 4, a level-2
// heading at clip 2.
cDaisyBookMaker::Options daisy202Options()
{
  cDaisyBookMaker::Options options;
  options.version = cDaisyBookMaker::eDaisy202;
  options.title = "Sea stories";
  options.author = "Ivan Petrov";
  options.clips = 6;
  options.clipMs = kClipMs;
  options.audioFiles = 6;
  options.headings = cDaisyBookMaker::spreadHeadings(6, 2, {1, 2});
  return options;
}

cDaisyBookMaker::Options daisy3Options()
{
  cDaisyBookMaker::Options options;
  options.version = cDaisyBookMaker::eDaisy3;
  options.title = "River stories";
  options.author = "Olga Smirnova";
  options.clips = 3;
  options.clipMs = kClipMs;
  options.audioFiles = 3;
  options.headings = cDaisyBookMaker::spreadHeadings(3, 1, {1});
  return options;
}

cBookvaneMaker::Options talkingOptions()
{
  cBookvaneMaker::Options options;
  options.name = kTalkingName;
  options.marker = cBookvaneMaker::eMarkerUtf8;
  options.title = "Колобок";
  options.author = "Народная сказка";
  options.fragmentLengthsMs = {kFragmentMs, kSecondFragmentMs, kFragmentMs};
  return options;
}

// "file <path> from " of a clip's audio file, the offset left out.
std::string clipPrefix(const std::string& folder, const cDaisyBookMaker::Book& book, int index)
{
  return "file " + folder + "/" + book.audioFiles.at(book.clips.at(index).audio) + " from ";
}

// The transcript line of clip `index` starting `offsetMs` into it.
std::string clipLine(const std::string& folder, const cDaisyBookMaker::Book& book, int index, int offsetMs = 0)
{
  return clipPrefix(folder, book, index) + std::to_string(book.clips.at(index).beginMs + offsetMs) + " ms";
}

// "file <path> from " of fragment `number` (from 1) of the talking book.
std::string fragmentPrefix(int number)
{
  return "file " + kTalkingFolder + "/" + kTalkingName + "/0" + std::to_string(number) + ".mp3 from ";
}

std::string fragmentLine(int number, int offsetMs) { return fragmentPrefix(number) + std::to_string(offsetMs) + " ms"; }

// The start offset of a "file ... from N ms" line; none when the line is not one.
std::optional<int> startOffset(const std::string& line)
{
  const size_t from = line.rfind(" from ");
  if (line.rfind("file ", 0) != 0 || from == std::string::npos) return std::nullopt;
  try {
    return std::stoi(line.substr(from + 6));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Whether the text is a whole decimal number.
bool isNumber(const std::string& text)
{
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// The first line of a query's output, without its line end.
class TalkingBooks : public ::testing::Test {
protected:
  // Starts in a mode (play_mode, its announcement) with the card in and the three books on it.
  void startWithBooks(int playMode, const std::string& announcement, std::vector<std::pair<std::string, int>> settings = {})
  {
    settings.emplace_back("play_mode", playMode);
    ASSERT_TRUE(m_vocamor.startInAdvancedControl(settings, announcement));
    ASSERT_TRUE(m_vocamor.insertCard());
    m_daisy202 = cDaisyBookMaker::write(m_vocamor.root.hostPath(kDaisy202Folder), daisy202Options());
    m_daisy3 = cDaisyBookMaker::write(m_vocamor.root.hostPath(kDaisy3Folder), daisy3Options());
    m_talking = cBookvaneMaker::write(m_vocamor.root.hostPath(kTalkingFolder), m_talkingOptions);
  }

  // Holds Stop in standby, confirms switching off with Play, and starts the program again on
  // the same device root with the card in.
  void switchOffAndOn()
  {
    ASSERT_EQ(m_vocamor.control.command("press stop"), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_SYSTEM_SHTDN"), "");
    ASSERT_EQ(m_vocamor.control.command("release"), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
    ASSERT_EQ(m_vocamor.control.command("hold play 200"), "OK");
    ASSERT_EQ(m_vocamor.waitExit(), 3);
    ASSERT_TRUE(m_vocamor.start());
    ASSERT_NE(m_vocamor.spoken("MSGID_SIVRA_READY"), "");
    ASSERT_TRUE(m_vocamor.insertCard());
  }

  // Opens the context menu, walks it with JoystickUp (the next item) past `itemsBefore` to the
  // jump by time from the beginning, and jumps one minute in; the line of what plays from there.
  std::string jumpOneMinuteFromBeginning(const std::vector<std::string>& itemsBefore)
  {
    EXPECT_TRUE(m_vocamor.tap("function+jumprepeat"));
    EXPECT_NE(m_vocamor.spoken("MSGID_CONTEXT_MENU"), "");
    for (const std::string& item : itemsBefore) {
      if (m_vocamor.spoken(item) == "") {
        ADD_FAILURE() << item << " not heard";
        return "";
      }
      EXPECT_TRUE(m_vocamor.tap("up"));
    }
    EXPECT_NE(m_vocamor.spoken("MSGID_JUMP_BY_TIME_ABS_BEG"), "");
    EXPECT_TRUE(m_vocamor.tap("play"));
    EXPECT_NE(m_vocamor.spoken("MSGID_HOUR"), "");
    EXPECT_TRUE(m_vocamor.tap("right"));
    EXPECT_NE(m_vocamor.spoken("MSGID_MIN"), "");
    EXPECT_TRUE(m_vocamor.tap("up"));
    EXPECT_NE(m_vocamor.spoken("MSGID_MIN"), "");
    EXPECT_TRUE(m_vocamor.tap("play"));
    EXPECT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
    EXPECT_TRUE(m_vocamor.tap("play"));
    return m_vocamor.spoken("file ");
  }

  // The next line that contains one of `texts`, lines before it passed over; "" when none came
  // in time.
  std::string firstOf(const std::vector<std::string>& texts)
  {
    for (;;) {
      const std::string line = m_vocamor.nextSpoken();
      if (line.empty()) return line;
      for (const std::string& text : texts)
        if (line.find(text) != std::string::npos) return line;
    }
  }

  // Waits until the query prints `expected` as its first line; what it printed last.
  std::string waitForQuery(const std::string& sql, const std::string& expected,
                           std::chrono::milliseconds bound = kLong)
  {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
      const std::string line = firstLine(m_vocamor.query(sql));
      if (line == expected || std::chrono::steady_clock::now() >= deadline) return line;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }

  // Items of the talking-book menu of a card book, in their order.
  static std::vector<std::string> talkingMenuBeforeJump()
  {
    return {"MSGID_BOOK_REMOVING", "MSGID_JMP_BOOK_NUM", "MSGID_JMP_FRAG_NUM", "MSGID_JMP_BKM_NUM",
            "MSGID_JUMP_BY_TIME_ABS_END"};
  }

  // Items of the DAISY menu, in their order.
  static std::vector<std::string> daisyMenuBeforeJump()
  {
    return {"MSGID_EQ_SETTINGS",   "MSGID_DEL_ALL_BKMRKS",     "MSGID_JMP_BKM_NUM",
            "MSGID_JMP_BOOK_NUM", "MSGID_JUMP_BY_TIME_BACKW", "MSGID_JUMP_BY_TIME_FORW"};
  }

  cVocamorProcess m_vocamor;
  cBookvaneMaker::Options m_talkingOptions = talkingOptions();
  cDaisyBookMaker::Book m_daisy202;
  cDaisyBookMaker::Book m_daisy3;
  cBookvaneMaker::Book m_talking;
};

}  // namespace

TEST_F(TalkingBooks, DaisyModeReadsBothBooksByHeadingLevelPhraseAndTimeAndKeepsABookmark)
{
  ASSERT_NO_FATAL_FAILURE(startWithBooks(4, "MSGID_MODE_DAISY", {{"daisy_pass_by", 8}}));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PREPARE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 0)), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_NE(m_vocamor.spoken("Ivan Petrov"), "");
  EXPECT_NE(m_vocamor.spoken("Sea stories"), "");

  // Headings of level 1 pass over the level-2 heading at clip 2.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 4)), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 0)), "");
  // Headings of any level, then phrases.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_HEADINGS"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 2)), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PHRASES"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 3)), "");

  // One minute from the beginning is the second clip.
  EXPECT_EQ(jumpOneMinuteFromBeginning(daisyMenuBeforeJump()), clipLine(kDaisy202Folder, m_daisy202, 1));
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  EXPECT_TRUE(m_vocamor.root.exists(kDaisy202Folder + "/~bookmarks/kvra301.2.db"));

  // The next book, at the book level, is the DAISY 3 one: converted, then played.
  for (const char* unit : {"MSGID_PASS_BY_BOOKMARKS", "MSGID_LOUDREWIND", "MSGID_PASS_BY_BOOKS"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(unit), "");
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PREPARE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy3Folder, m_daisy3, 0)), "");
  EXPECT_TRUE(m_vocamor.root.exists(kDaisy3Folder + "/~DAISY~/book.b2"));

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM last_played_daisy WHERE path LIKE '%book.opf'")), "1");
}

TEST_F(TalkingBooks, TalkingBooksModePlaysStepsByFragmentJumpsByTimeAndBackAndKeepsABookmark)
{
  ASSERT_NO_FATAL_FAILURE(startWithBooks(0, "MSGID_MODE_BOOKS"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(1, 0)), "");

  // Play once: book and fragment; again within 15 s: the medium, author, title and time. The
  // window is program time: a press that a busy host sends later hears the short report again,
  // which opens a new window.
  std::optional<std::time_t> pressedAt = m_vocamor.boardSeconds();
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_BOOK"}));
  EXPECT_NE(m_vocamor.spoken("MSGID_FRAGMENT"), "");
  for (int press = 1;; ++press) {
    const std::optional<std::time_t> again = m_vocamor.boardSeconds();
    ASSERT_TRUE(m_vocamor.tap("play"));
    const std::string answer = firstOf({"MSGID_BOOK ", "Народная сказка"});
    ASSERT_NE(answer, "");
    if (answer.rfind("MSGID_BOOK ", 0) != 0) break;
    const std::optional<std::time_t> heard = m_vocamor.boardSeconds();
    ASSERT_TRUE(pressedAt && heard);
    EXPECT_GE(*heard - *pressedAt, 14) << "the short report again, press " << press;
    ASSERT_LT(press, 3) << "the full report never came";
    pressedAt = again;
  }
  EXPECT_NE(m_vocamor.spoken("Колобок"), "");
  EXPECT_NE(m_vocamor.spoken("MSGID_COMMON_TIME"), "");

  // From the level of books down to fragments; steps there land on the fragment's start.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_FRAGMENTS"), "");
  // The program's clock before the last step: the second fragment plays from then until the menu.
  std::optional<std::time_t> beforeStep;
  for (const auto& [key, fragment] : std::vector<std::pair<std::string, int>>{{"right", 2}, {"right", 3}, {"left", 2}}) {
    SCOPED_TRACE(key + " to fragment " + std::to_string(fragment));
    beforeStep = m_vocamor.boardSeconds();
    ASSERT_TRUE(m_vocamor.tap(key));
    ASSERT_NE(m_vocamor.spoken("MSGID_FRAGMENT"), "");
    ASSERT_NE(m_vocamor.spoken(fragmentLine(fragment, 0)), "");
  }

  // One minute from the beginning, within what the estimate of the fragments' lengths from
  // their sizes may miss.
  const std::string jumped = jumpOneMinuteFromBeginning(talkingMenuBeforeJump());
  ASSERT_EQ(jumped.rfind(fragmentPrefix(2), 0), 0u) << jumped;
  const int jumpedMs = startOffset(jumped).value_or(-1);
  EXPECT_GE(jumpedMs, 60000 - kFragmentMs - 1000);
  EXPECT_LE(jumpedMs, 60000 - kFragmentMs + 1000);
  const std::optional<std::time_t> afterJump = m_vocamor.boardSeconds();
  ASSERT_TRUE(beforeStep && afterJump);

  // JumpCancel leads back to where the jump started: the second fragment, as far in as it had
  // played before the menu; JumpRepeat to where the jump went, as far as it had played there.
  ASSERT_TRUE(m_vocamor.tap("jumpcancel"));
  ASSERT_NE(m_vocamor.spoken("MSGID_JUMP_CANCEL"), "");
  const std::string back = m_vocamor.spoken("file ");
  ASSERT_EQ(back.rfind(fragmentPrefix(2), 0), 0u) << back;
  EXPECT_LE(startOffset(back).value_or(-1), static_cast<int>(*afterJump - *beforeStep + 1) * 1000) << back;
  EXPECT_LT(startOffset(back).value_or(-1), jumpedMs) << back;
  const std::optional<std::time_t> beforeRepeat = m_vocamor.boardSeconds();
  ASSERT_TRUE(m_vocamor.tap("jumprepeat"));
  ASSERT_NE(m_vocamor.spoken("MSGID_JUMP_REPEAT"), "");
  const std::string again = m_vocamor.spoken("file ");
  ASSERT_EQ(again.rfind(fragmentPrefix(2), 0), 0u) << again;
  const int againMs = startOffset(again).value_or(-1);
  EXPECT_GE(againMs, jumpedMs) << again;

  // The program's clock before the bookmark: playback moves on with it while the host asks.
  const std::optional<std::time_t> beforeMark = m_vocamor.boardSeconds();
  ASSERT_TRUE(beforeMark.has_value());
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  const std::optional<std::time_t> afterMark = m_vocamor.boardSeconds();
  ASSERT_TRUE(beforeRepeat && afterMark);
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM book_bookmarks")), "1");
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT id, fragment FROM book_bookmarks")), "1|2");
  const std::string mark = firstLine(m_vocamor.query("SELECT offset FROM book_bookmarks"));
  ASSERT_TRUE(isNumber(mark)) << mark;
  const int markMs = std::stoi(mark);
  // Where playback stood when the key was handled: on from where JumpRepeat went, for no more
  // program time than passed on the board's clock.
  EXPECT_GE(markMs, againMs);
  EXPECT_LE(markMs, againMs + static_cast<int>(*afterMark - *beforeRepeat + 1) * 1000);

  // Stop keeps the fragment and the offset less the 15 s taken off for resuming.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  // Playback went on from the mark for no more program time than passed on the board's clock
  // (in whole seconds: one more) until Stop was heard; a busy machine may stretch that.
  const std::optional<std::time_t> afterStop = m_vocamor.boardSeconds();
  ASSERT_TRUE(afterStop.has_value());
  const int playedOnMs = static_cast<int>(*afterStop - *beforeMark + 1) * 1000;
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT fragment FROM books")), "2");
  const std::string saved = firstLine(m_vocamor.query("SELECT offset FROM books"));
  ASSERT_TRUE(isNumber(saved)) << saved;
  const int savedMs = std::stoi(saved);
  EXPECT_GE(savedMs, jumpedMs - 15000);
  EXPECT_LE(savedMs, markMs + playedOnMs - 15000) << "played on for at most " << playedOnMs << " ms";
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM last_played_book AS l JOIN books AS b "
                                      "ON l.book_guid = b.guid JOIN book_bookmarks AS m ON m.guid = b.guid")),
            "1");
}

TEST_F(TalkingBooks, AStepByBookOpensTheNextBookAndTheFirstIsFoundAgainWhereItWasLeft)
{
  ASSERT_NO_FATAL_FAILURE(startWithBooks(0, "MSGID_MODE_BOOKS", {{"book_pass_by", 3}}));
  cBookvaneMaker::Options second = m_talkingOptions;
  second.name = "Zoo";
  second.title = "Звери";
  cBookvaneMaker::write(m_vocamor.root.hostPath(kTalkingFolder), second);

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(1, 0)), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(2, 0)), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_BOOKS"), "");

  // The second book, from its start, its title said with it.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOK"), "");
  ASSERT_NE(m_vocamor.spoken("Звери"), "");
  ASSERT_NE(m_vocamor.spoken("file " + kTalkingFolder + "/Zoo/01.mp3 from 0 ms"), "");
  // Back to the first: its second fragment, where it was left.
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOK"), "");
  ASSERT_NE(m_vocamor.spoken(fragmentLine(2, 0)), "");
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM books")), "2");
}

TEST_F(TalkingBooks, ATalkingBookPlaysThroughItsFragmentsAndEndsStoredAtItsBeginning)
{
  m_talkingOptions.fragmentLengthsMs = {3000, 3000, 3000};
  ASSERT_NO_FATAL_FAILURE(startWithBooks(0, "MSGID_MODE_BOOKS"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  for (int fragment = 1; fragment <= 3; ++fragment) ASSERT_NE(m_vocamor.spoken(fragmentLine(fragment, 0)), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT fragment, offset FROM books")), "1|0");

  // The next Play starts the book again.
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_NE(m_vocamor.spoken(fragmentLine(1, 0)), "");
}

TEST_F(TalkingBooks, SwitchedOffAndOnEachModeResumesWhereItStopped)
{
  ASSERT_NO_FATAL_FAILURE(startWithBooks(4, "MSGID_MODE_DAISY", {{"daisy_pass_by", 4}, {"book_pass_by", 3}}));

  // DAISY: the second clip bookmarked, stopped in the third, so that the bookmark lies behind
  // the stored position however soon Stop comes.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 0)), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 1)), "");
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 2)), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  const std::string daisyOffset = firstLine(m_vocamor.query(
      "SELECT offset FROM daisy_books JOIN last_played_daisy ON daisy_books.guid = last_played_daisy.book_guid"));
  ASSERT_TRUE(isNumber(daisyOffset)) << daisyOffset;

  // Talking books: 25 s into the second fragment, bookmarked, stopped there.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_INTERNET"), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_BOOKS"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(1, 0)), "");
  const std::string jumped = jumpOneMinuteFromBeginning(talkingMenuBeforeJump());
  ASSERT_EQ(jumped.rfind(fragmentPrefix(2), 0), 0u) << jumped;
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  const std::string bookRow = firstLine(m_vocamor.query("SELECT fragment, offset FROM books"));
  const std::string markRow = firstLine(m_vocamor.query("SELECT fragment, offset FROM book_bookmarks"));
  ASSERT_TRUE(bookRow.rfind("2|", 0) == 0 && isNumber(bookRow.substr(2))) << bookRow;
  ASSERT_TRUE(markRow.rfind("2|", 0) == 0 && isNumber(markRow.substr(2))) << markRow;

  ASSERT_NO_FATAL_FAILURE(switchOffAndOn());
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT fragment, offset FROM books")), bookRow);
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT fragment, offset FROM book_bookmarks")), markRow);
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT count(*) FROM last_played_book")), "1");
  EXPECT_TRUE(m_vocamor.root.exists(kDaisy202Folder + "/~bookmarks/kvra301.2.db"));

  // The talking book goes on from its stored offset, and its bookmark is found again: ahead of
  // where playback stands when the key is handled, or, once playback has passed it (or Stop
  // came more than the 15 s taken off for resuming after it), as the one behind.
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(2, std::stoi(bookRow.substr(2)))), "");
  for (const char* level : {"MSGID_LOUDREWIND", "MSGID_PASS_BY_BOOKMARKS"}) {
    ASSERT_TRUE(m_vocamor.tap("down"));
    ASSERT_NE(m_vocamor.spoken(level), "");
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  const std::string ahead = firstOf({"MSGID_BOOKMARK ", "MSGID_LAST_BOOKMARK"});
  ASSERT_NE(ahead, "");
  if (ahead.rfind("MSGID_LAST_BOOKMARK", 0) == 0) {
    ASSERT_TRUE(m_vocamor.tap("left"));
    ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK "), "");
  }
  ASSERT_NE(m_vocamor.spoken(fragmentLine(2, std::stoi(markRow.substr(2)))), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");

  // DAISY goes on from its clip and offset, and its bookmark is found again.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_INTERNET"), "");
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_DAISY"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(kDaisy202Folder, m_daisy202, 2, std::stoi(daisyOffset))), "");
  // Leaving a mode in standby left DAISY at its default unit, the books.
  for (const char* unit : {"MSGID_LOUDREWIND", "MSGID_PASS_BY_BOOKMARKS"}) {
    ASSERT_TRUE(m_vocamor.tap("down"));
    ASSERT_NE(m_vocamor.spoken(unit), "");
  }
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK"), "");
  ASSERT_NE(m_vocamor.spoken(clipPrefix(kDaisy202Folder, m_daisy202, 1)), "");
}

TEST_F(TalkingBooks, ACardPulledWhileATalkingBookPlaysLosesNothingAndPlayResumesThere)
{
  ASSERT_NO_FATAL_FAILURE(startWithBooks(0, "MSGID_MODE_BOOKS"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(1, 0)), "");
  const std::string jumped = jumpOneMinuteFromBeginning(talkingMenuBeforeJump());
  ASSERT_EQ(jumped.rfind(fragmentPrefix(2), 0), 0u) << jumped;
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");

  ASSERT_EQ(m_vocamor.control.command("card remove"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_SD_REMOVED"), "");
  EXPECT_EQ(waitForQuery("SELECT fragment FROM books", "2"), "2");
  // The position as a stop keeps it: 15 s before where it was, for the reader to find the thread.
  const std::string saved = firstLine(m_vocamor.query("SELECT offset FROM books"));
  ASSERT_TRUE(isNumber(saved)) << saved;
  const int savedMs = std::stoi(saved);
  EXPECT_GE(savedMs, startOffset(jumped).value_or(0) - 15000);
  EXPECT_EQ(firstLine(m_vocamor.query("SELECT fragment FROM book_bookmarks")), "2");

  ASSERT_TRUE(m_vocamor.insertCard());
  EXPECT_EQ(m_vocamor.root.readFile(kTalkingFolder + "/" + kTalkingName + ".lgk"),
            cBookvaneMaker::bookFileText(m_talkingOptions, m_talking.fragmentNames));
  for (const std::string& name : m_talking.fragmentNames)
    EXPECT_TRUE(m_vocamor.root.exists(kTalkingFolder + "/" + kTalkingName + "/" + name)) << name;
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(fragmentLine(2, savedMs)), "");
}

// Internet books on the shelf whose titles and authors hold Latin letters with accents, a
// Ukrainian letter, a Greek word and a CJK name: stepping from book to book says each by the
// one speakable conversion; a title with nothing sayable says nothing.
TEST(InternetBookTitles, AreSaidInTheirOwnWordsWhenSteppingFromBookToBook)
{
  using namespace e2e_steps;
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 0}}, "MSGID_MODE_BOOKS"));
  vocamor.powerLoss();
  auto shelve = [&](int n, const std::string& name, const std::string& author) {
    const std::string guid = "TITLES00000000000000000000000" + std::to_string(100 + n);
    const std::string content = "#Bookvane UTF-8\nhttp://127.0.0.1:9/book" + std::to_string(n) + "/01.mp3\t#size=1000\n";
    return vocamor.runSql("INSERT INTO [inet_fav_books] ([guid], [size], [position], [name], [author], [booktype], "
                          "[lgk_content], [last_accessed], [libref], [shelve_status], [content_id]) VALUES ('" +
                          guid + "', 0, 0, '" + name + "', '" + author + "', 1, '" + content + "', " +
                          std::to_string(n) + ", 'lib', 2, 'c" + std::to_string(n) + "');");
  };
  ASSERT_TRUE(shelve(1, "Café Müller — “quotes”", "Zoë Œuvre ½"));
  ASSERT_TRUE(shelve(2, "Ґанок і λόγος", "José"));
  ASSERT_TRUE(shelve(3, "中文书名", "李白"));
  ASSERT_TRUE(vocamor.runSql("INSERT OR REPLACE INTO [settings] ([param], [val]) VALUES ('Books_media_type', '" +
                             std::to_string(kOfflineBooksType) + "'), ('Books_media_ID', '" + kOfflineBooksId + "');"));
  ASSERT_TRUE(vocamor.setSetting("inet_list_number", 0));
  ASSERT_TRUE(vocamor.setSetting("inet_book_number", 1));
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  // Navigation mode, down to the unit of books.
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_NE(vocamor.spoken("MSGID_MEDIA_OFFBOOKS"), "");
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_NE(vocamor.spoken("MSGID_PASS_BY_LISTS"), "");
  ASSERT_TRUE(vocamor.tap("down"));
  ASSERT_NE(vocamor.spoken("MSGID_PASS_BY_BOOKS"), "");

  // Each step: the book's number, its fragment, then its author and title in full lines.
  auto stepSays = [&](const char* key, const std::vector<std::string>& lines) {
    if (!vocamor.tap(key)) return ::testing::AssertionFailure() << "no " << key;
    std::vector<std::string> said;
    while (said.size() < lines.size()) {
      const std::string line = vocamor.nextSpoken();
      if (line.empty()) break;
      said.push_back(line.rfind("MSGID_", 0) == 0 ? line.substr(0, line.find(' ')) : line);
    }
    if (said == lines) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << key << " said " << ::testing::PrintToString(said);
  };
  EXPECT_TRUE(stepSays("right", {"MSGID_BOOK", "MSGID_2_1", "MSGID_FRAGMENT", "MSGID_1_1", "text Jose",
                                 "text Ґанок і ламбда омикрон гамма омикрон сигма"}));
  EXPECT_TRUE(stepSays("right", {"MSGID_BOOK", "MSGID_3", "MSGID_FRAGMENT", "MSGID_1_1", "text ", "text "}));
  EXPECT_TRUE(stepSays("left", {"MSGID_BOOK", "MSGID_2_1", "MSGID_FRAGMENT", "MSGID_1_1", "text Jose",
                                "text Ґанок і ламбда омикрон гамма омикрон сигма"}));
  EXPECT_TRUE(stepSays("left", {"MSGID_BOOK", "MSGID_1_1", "MSGID_FRAGMENT", "MSGID_1_1",
                                "text Zoe OEuvre одна вторая", "text Cafe Muller — “quotes”"}));
}
