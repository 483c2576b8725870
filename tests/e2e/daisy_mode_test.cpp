// DAISY books as a reader meets them: a book copied onto the card is converted at the first
// Play, played clip by clip, navigated, bookmarked, stopped and resumed, and survives the card
// being pulled out while it plays. Books shaped as production and conversion tools write them
// play, step by heading and page onto the clips their own navigation names, and resume.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/cDaisyBookMaker.h"

#include <gtest/gtest.h>

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace {

using e2e_steps::recordingRuns;
using e2e_steps::waitProgramTime;

const std::string kBookFolder = "/External Card/Books/b1";

// Clips long enough that none ends on its own while the test listens to the program, each in
// an audio file of its own so that the transcript names the clip.
cDaisyBookMaker::Options bookOptions()
{
  cDaisyBookMaker::Options options;
  options.title = "Sea stories";
  options.author = "Ivan Petrov";
  options.clips = 12;
  options.clipMs = 60000;
  options.audioFiles = 12;
  options.headings = cDaisyBookMaker::spreadHeadings(12, 4, {1});
  options.pages = cDaisyBookMaker::spreadPages(12, 3);
  return options;
}

// The transcript line of clip `index` starting `offsetMs` into it.
std::string clipLine(const cDaisyBookMaker::Book& book, int index, int offsetMs = 0)
{
  const auto& clip = book.clips.at(index);
  return "file " + kBookFolder + "/" + book.audioFiles.at(clip.audio) + " from " +
         std::to_string(clip.beginMs + offsetMs) + " ms";
}

class DaisyMode : public ::testing::Test {
protected:
  // Starts in DAISY mode with the card in and the book on it.
  void startWithBook(const std::vector<std::pair<std::string, int>>& settings = {})
  {
    auto all = settings;
    all.emplace_back("play_mode", 4);
    ASSERT_TRUE(m_vocamor.startInAdvancedControl(all, "MSGID_MODE_DAISY"));
    ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
    m_book = cDaisyBookMaker::write(m_vocamor.root.hostPath(kBookFolder), bookOptions());
  }

  // The last lines of the transcript, for the message of a failed step.
  std::string heardLately()
  {
    const std::vector<std::string> lines = m_vocamor.transcript.allLines();
    std::string text;
    for (size_t i = lines.size() > 20 ? lines.size() - 20 : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }

  cVocamorProcess m_vocamor;
  cDaisyBookMaker::Book m_book;
};

}  // namespace

TEST_F(DaisyMode, PlayConvertsTheBookPlaysItAndTellsWhereItIs)
{
  startWithBook();
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PREPARE"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");
  EXPECT_TRUE(m_vocamor.root.exists(kBookFolder + "/~DAISY~/ncc.b2"));

  // Play once: author and title; again within 15 s: the time and the total.
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_NE(m_vocamor.spoken("Ivan Petrov"), "");
  EXPECT_NE(m_vocamor.spoken("Sea stories"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_NE(m_vocamor.spoken("MSGID_COMMON_TIME"), "");
}

TEST_F(DaisyMode, StepsByHeadingPageLevelPhraseAndTimeLandOnTheirClips)
{
  startWithBook({{"daisy_pass_by", 5}});
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");

  // Headings every fourth clip; without "spell_daisy_headings" a step says the stock message.
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_NEXT_HEADING"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 4)), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 8)), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 4)), "");

  // Pages every third clip: the next unit down (the book has no groups).
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PAGES"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PAGE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 6)), "");

  // Headings of level 1: the unit after pages.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_NAV_LEVEL_NUMBER"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 8)), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 4)), "");

  // Phrases: three units up.
  for (const char* unit : {"MSGID_PASS_BY_PAGES", "MSGID_PASS_BY_HEADINGS", "MSGID_PASS_BY_PHRASES"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(unit), "");
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 5)), "");

  // Time: the context menu's jump from the beginning, one minute in, is the second clip.
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONTEXT_MENU"), "");
  for (const char* item : {"MSGID_EQ_SETTINGS", "MSGID_DEL_ALL_BKMRKS", "MSGID_JMP_BKM_NUM", "MSGID_JMP_BOOK_NUM",
                           "MSGID_JUMP_BY_TIME_BACKW", "MSGID_JUMP_BY_TIME_FORW"}) {
    ASSERT_NE(m_vocamor.spoken(item), "");
    ASSERT_TRUE(m_vocamor.tap("up"));
  }
  ASSERT_NE(m_vocamor.spoken("MSGID_JUMP_BY_TIME_ABS_BEG"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_HOUR"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MIN"), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MIN"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 1)), "");
}

TEST_F(DaisyMode, ABookmarkIsFoundAgainAndStopSavesWhereTheNextRunResumes)
{
  startWithBook({{"daisy_pass_by", 4}});
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");

  // SetBookmark on the second and the third clip, then on to the fourth; the previous bookmark
  // is counted from the one just set.
  for (int clip : {1, 2}) {
    ASSERT_TRUE(m_vocamor.tap("right"));
    ASSERT_NE(m_vocamor.spoken(clipLine(m_book, clip)), "");
    ASSERT_TRUE(m_vocamor.tap("function+right"));
    ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  }
  EXPECT_TRUE(m_vocamor.root.exists(kBookFolder + "/~bookmarks/kvra301.2.db"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 3)), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_BOOKMARKS"), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 1).substr(0, clipLine(m_book, 1).find(" from "))), "");

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  const auto fragment = m_vocamor.query("SELECT fragment FROM daisy_books");
  ASSERT_TRUE(fragment.has_value());
  EXPECT_EQ(*fragment, "2\n");
  const auto offset = m_vocamor.query("SELECT offset FROM daisy_books");
  ASSERT_TRUE(offset.has_value());
  EXPECT_EQ(m_vocamor.query("SELECT count(*) FROM last_played_daisy WHERE path LIKE '%ncc.html'"), "1\n");

  // A new run of the program plays the same clip from the saved offset, without converting.
  ASSERT_TRUE(m_vocamor.restartBySwitchOff());
  ASSERT_TRUE(m_vocamor.insertCard());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 1, std::stoi(*offset))), "");
}

TEST_F(DaisyMode, ALabelRecordedAfterPlayingOnIsHeardWhenTheBookmarkIsFoundAgain)
{
  startWithBook({{"daisy_pass_by", 4}});
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");
  // The level of bookmarks: left and right step from bookmark to bookmark.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_BOOKMARKS"), "");
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");
  const std::optional<std::time_t> set = m_vocamor.boardSeconds();
  ASSERT_TRUE(set.has_value());

  // Seven seconds on, the label is recorded from the menu, which offers it for the bookmark
  // just set.
  ASSERT_NO_FATAL_FAILURE(waitProgramTime(m_vocamor, *set, 7000));
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DELETE_BOOKMARK"), "") << heardLately();
  bool offered = false;
  for (int i = 0; i < 12 && !offered; ++i) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    offered = m_vocamor.nextSpoken().rfind("MSGID_CREATE_VLABEL", 0) == 0;
  }
  ASSERT_TRUE(offered) << heardLately();
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_RECORD_START"), "");
  ASSERT_TRUE(recordingRuns(m_vocamor));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_REC_FINISHED"), "") << heardLately();

  // Once the bookmark is no longer the recent one, Left goes back to it and its label is heard
  // in place of its number.
  ASSERT_NO_FATAL_FAILURE(waitProgramTime(m_vocamor, *set, 16000));
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK "), "") << heardLately();
  EXPECT_EQ(m_vocamor.nextSpoken(), "clip") << heardLately();
}

TEST_F(DaisyMode, RemovingABookAtTheCardsRootDeletesNothing)
{
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 4}}, "MSGID_MODE_DAISY"));
  ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
  m_vocamor.root.writeFile("/External Card/notes.txt", "mine");
  m_book = cDaisyBookMaker::write(m_vocamor.root.hostPath("/External Card"), bookOptions());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");

  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_NE(m_vocamor.spoken("MSGID_EQ_SETTINGS"), "");
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOK_REMOVING"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_ERROR_DELETE_FOLDER"), "");
  EXPECT_EQ(m_vocamor.root.readFile("/External Card/notes.txt"), "mine");
  EXPECT_TRUE(m_vocamor.root.exists("/External Card/ncc.html"));
  EXPECT_TRUE(m_vocamor.root.exists("/External Card/audio001.mp3"));
}

TEST_F(DaisyMode, ACardPulledWhilePlayingKeepsThePositionAndPlayResumesThereWhenItIsBack)
{
  startWithBook({{"daisy_pass_by", 4}});
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 1)), "");
  ASSERT_TRUE(m_vocamor.tap("function+right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BOOKMARK_SET"), "");

  ASSERT_EQ(m_vocamor.control.command("card remove"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_SD_REMOVED"), "");
  const auto fragment = m_vocamor.query("SELECT fragment FROM daisy_books");
  ASSERT_TRUE(fragment.has_value());
  EXPECT_EQ(*fragment, "2\n");

  ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
  EXPECT_TRUE(m_vocamor.root.exists(kBookFolder + "/~DAISY~/ncc.b2"));
  EXPECT_TRUE(m_vocamor.root.exists(kBookFolder + "/~bookmarks/kvra301.2.db"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 1).substr(0, clipLine(m_book, 1).find(" from "))), "");
}

TEST_F(DaisyMode, DamagedOrMissingAudioIsSaidClearlyAndKeepsPositionAndBookmarks)
{
  struct Case {
    const char* name;
    bool remove;       // the SMIL names an audio file that is not there
    size_t keepBytes;  // else the file is cut to this many bytes
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"empty MP3", false, 0, {"MSGID_FILE_FORMAT_UNKN", "MSGID_FILE"}},
      {"truncated MP3", false, 40, {"MSGID_FILE_FORMAT_UNKN", "MSGID_FILE"}},
      {"missing MP3", true, 0, {"MSGID_FILES_NOT_FOUND", "MSGID_FILE "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cVocamorProcess vocamor;
    ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 4}, {"daisy_pass_by", 4}}, "MSGID_MODE_DAISY"));
    ASSERT_EQ(vocamor.control.command("card insert"), "OK");
    ASSERT_NE(vocamor.spoken("MSGID_SD_INSERTED"), "");
    const auto book = cDaisyBookMaker::write(vocamor.root.hostPath(kBookFolder), bookOptions());
    ASSERT_TRUE(vocamor.tap("play"));
    ASSERT_NE(vocamor.spoken(clipLine(book, 0)), "");
    ASSERT_TRUE(vocamor.tap("function+right"));
    ASSERT_NE(vocamor.spoken("MSGID_BOOKMARK_SET"), "");
    const std::string bookmarks = vocamor.root.readFile(kBookFolder + "/~bookmarks/kvra301.2.db");
    // Stop stores the position, Play goes on from it.
    ASSERT_TRUE(vocamor.tap("stop"));
    ASSERT_NE(vocamor.spoken("MSGID_STOP"), "");
    ASSERT_EQ(vocamor.query("SELECT fragment FROM daisy_books"), "1\n");
    ASSERT_TRUE(vocamor.tap("play"));
    ASSERT_NE(vocamor.spoken(" from "), "");

    const std::string audio = kBookFolder + "/" + book.audioFiles.at(book.clips.at(1).audio);
    if (c.remove)
      vocamor.root.remove(audio);
    else
      vocamor.root.writeFile(audio, vocamor.root.readFile(audio).substr(0, c.keepBytes));
    ASSERT_TRUE(vocamor.tap("right"));
    for (const std::string& item : c.said) ASSERT_NE(vocamor.spoken(item), "") << item;

    EXPECT_EQ(vocamor.query("SELECT count(*) FROM daisy_books"), "1\n") << "the position stays";
    EXPECT_EQ(vocamor.root.readFile(kBookFolder + "/~bookmarks/kvra301.2.db"), bookmarks);
    // The navigation file is there whole, or gone to be made again: never half of one.
    if (vocamor.root.exists(kBookFolder + "/~DAISY~/ncc.b2")) {
      EXPECT_EQ(vocamor.root.readFile(kBookFolder + "/~DAISY~/ncc.b2").size(), 512u + 1020u * book.clips.size());
    }
  }
}

// ---- Books shaped by production tools ---------------------------------------------------------

namespace daisy_shapes_test {

namespace {

const std::string kBookFolder = "/External Card/Books/shaped";

struct Shape {
  const char* name;
  cDaisyBookMaker::eDaisyVersion version;
  void (*apply)(cDaisyBookMaker::Options&);
};

// Twelve clips of a minute, each in an audio file of its own so that the transcript names the
// clip; a SMIL file per heading (h1, h2, h1 at clips 0, 4, 8); pages at clips 0, 2, 5 and 9.
cDaisyBookMaker::Options optionsOf(const Shape& shape)
{
  cDaisyBookMaker::Options options;
  options.version = shape.version;
  options.title = "Sea stories";
  options.author = "Ivan Petrov";
  options.clips = 12;
  options.clipMs = 60000;
  options.audioFiles = 12;
  options.smilFiles = 3;
  options.headings = cDaisyBookMaker::spreadHeadings(12, 4, {1, 2});
  options.pages = {{0, 1}, {2, 2}, {5, 3}, {9, 4}};
  shape.apply(options);
  return options;
}

const Shape kShapes[] = {
    {"Daisy202ParLinksAndNotes", cDaisyBookMaker::eDaisy202,
     [](cDaisyBookMaker::Options& o) {
       o.linksToPars = true;
       o.noteEvery = 4;  // notes at clips 3, 7 and 11
       o.byteOrderMarks = true;
     }},
    {"Daisy202ParsWithoutText", cDaisyBookMaker::eDaisy202,
     [](cDaisyBookMaker::Options& o) {
       o.parsWithoutText = true;
       o.longFractions = true;
     }},
    {"Daisy3PageValues", cDaisyBookMaker::eDaisy3,
     [](cDaisyBookMaker::Options& o) {
       o.pageValuesOnly = true;
       o.longFractions = true;
       o.byteOrderMarks = true;
     }},
    {"Daisy3FirstEdition", cDaisyBookMaker::eDaisy3,
     [](cDaisyBookMaker::Options& o) {
       o.firstEdition = true;
       o.pageValuesOnly = true;
     }},
};

class DaisyShapes : public ::testing::TestWithParam<Shape> {
protected:
  // The transcript line of clip `index` starting `offsetMs` into it.
  std::string clipLine(int index, int offsetMs = 0) const
  {
    const auto& clip = m_book.clips.at(index);
    return "file " + kBookFolder + "/" + m_book.audioFiles.at(clip.audio) + " from " +
           std::to_string(clip.beginMs + offsetMs) + " ms";
  }

  cVocamorProcess m_vocamor;
  cDaisyBookMaker::Book m_book;
};

}  // namespace

TEST_P(DaisyShapes, PlaysStepsByHeadingAndPageSaysItsTitleAndResumes)
{
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 4}, {"daisy_pass_by", 5}}, "MSGID_MODE_DAISY"));
  ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
  m_book = cDaisyBookMaker::write(m_vocamor.root.hostPath(kBookFolder), optionsOf(GetParam()));

  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(0)), "");

  // Headings: each step lands on the clip that the book's navigation names, then none is left.
  for (int heading : {4, 8}) {
    ASSERT_TRUE(m_vocamor.tap("right"));
    ASSERT_NE(m_vocamor.spoken(clipLine(heading)), "") << "heading at clip " << heading;
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_LAST_HEADING"), "");

  // Pages: the next unit down (no groups).
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PAGES"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(9)), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(5)), "");

  // Play while playing: author and title.
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_NE(m_vocamor.spoken("Ivan Petrov"), "");
  EXPECT_NE(m_vocamor.spoken("Sea stories"), "");

  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(m_vocamor.query("SELECT fragment FROM daisy_books"), "6\n");
  const auto offset = m_vocamor.query("SELECT offset FROM daisy_books");
  ASSERT_TRUE(offset.has_value());

  ASSERT_TRUE(m_vocamor.restartBySwitchOff());
  ASSERT_TRUE(m_vocamor.insertCard());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(5, std::stoi(*offset))), "");
}

INSTANTIATE_TEST_SUITE_P(Shapes, DaisyShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace daisy_shapes_test

// Heading steps with "spell_daisy_headings" on, as a reader who wants to hear chapter names:
// a Russian book whose headings carry Ё and a stress mark, and a Spanish one in Latin-1
// letters. Each step says the heading's words (accents as base letters, "¿" left out), never
// its UTF-8 bytes read as Windows-1251.
namespace daisy_spelled_headings_test {

namespace {

const std::string kRussianFolder = "/External Card/Books/b1";
const std::string kSpanishFolder = "/External Card/Books/b2";

cDaisyBookMaker::Options spelledOptions(const std::string& title, const std::string& author,
                                        const std::vector<std::string>& labels)
{
  cDaisyBookMaker::Options options;
  options.title = title;
  options.author = author;
  options.clips = 12;
  options.clipMs = 60000;
  options.audioFiles = 12;
  for (size_t i = 0; i < labels.size(); ++i) options.headings.push_back({static_cast<int>(i) * 4, 1, labels[i], ""});
  return options;
}

std::string clipOf(const std::string& folder, const cDaisyBookMaker::Book& book, int index)
{
  const auto& clip = book.clips.at(index);
  return "file " + folder + "/" + book.audioFiles.at(clip.audio) + " from " + std::to_string(clip.beginMs) + " ms";
}

}  // namespace

TEST(DaisySpelledHeadings, EachStepSaysTheHeadingsWordsInRussianAndInLatinLetters)
{
  cVocamorProcess vocamor;
  ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 4}, {"daisy_pass_by", 5}, {"spell_daisy_headings", 1}},
                                             "MSGID_MODE_DAISY"));
  ASSERT_EQ(vocamor.control.command("card insert"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_SD_INSERTED"), "");
  const auto russian = cDaisyBookMaker::write(
      vocamor.root.hostPath(kRussianFolder),
      spelledOptions("Сказки", "Сергей Козлов",
                     {"Глава первая", "Глава втора\u0301я: Ёжик в тумане", "Глава тре\u0301тья"}));
  const auto spanish = cDaisyBookMaker::write(
      vocamor.root.hostPath(kSpanishFolder),
      spelledOptions("Guía de AMIS", "José Martí", {"Introducción", "¿Qué es AMIS?", "Año nuevo, señal única"}));

  // A step to the next heading: its words alone are said, then its clip plays.
  auto stepSays = [&](const std::string& words, const std::string& clip) {
    ASSERT_TRUE(vocamor.tap("right"));
    EXPECT_EQ(vocamor.nextSpokenText(), "text " + words);
    ASSERT_NE(vocamor.spoken(clip), "");
  };
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_NE(vocamor.spoken(clipOf(kRussianFolder, russian, 0)), "");
  ASSERT_NO_FATAL_FAILURE(stepSays("Глава вторая: Ёжик в тумане", clipOf(kRussianFolder, russian, 4)));
  ASSERT_NO_FATAL_FAILURE(stepSays("Глава третья", clipOf(kRussianFolder, russian, 8)));

  // Up to the unit of books, on to the Spanish book (its author and title said in base
  // letters), and down again to headings.
  for (const char* unit : {"MSGID_PASS_BY_PHRASES", "MSGID_PASS_BY_BOOKMARKS", "MSGID_LOUDREWIND", "MSGID_PASS_BY_BOOKS"}) {
    ASSERT_TRUE(vocamor.tap("up"));
    ASSERT_NE(vocamor.spoken(unit), "");
  }
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_NE(vocamor.spoken("MSGID_DONE", std::chrono::seconds(30)), "");
  EXPECT_NE(vocamor.spoken("text Jose Marti"), "");
  EXPECT_NE(vocamor.spoken("text Guia de AMIS"), "");
  ASSERT_NE(vocamor.spoken(clipOf(kSpanishFolder, spanish, 0)), "");
  for (const char* unit : {"MSGID_LOUDREWIND", "MSGID_PASS_BY_BOOKMARKS", "MSGID_PASS_BY_PHRASES", "MSGID_PASS_BY_HEADINGS"}) {
    ASSERT_TRUE(vocamor.tap("down"));
    ASSERT_NE(vocamor.spoken(unit), "");
  }
  ASSERT_NO_FATAL_FAILURE(stepSays("Que es AMIS?", clipOf(kSpanishFolder, spanish, 4)));
  ASSERT_NO_FATAL_FAILURE(stepSays("Ano nuevo, senal unica", clipOf(kSpanishFolder, spanish, 8)));
}

}  // namespace daisy_spelled_headings_test
