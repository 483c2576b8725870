// DAISY books in shapes found in books made by production tools, read in DAISY mode: pars
// standing directly in the SMIL body, note references whose audio sits in a link, NCC note
// reference spans numbered like pages, and page targets that share the playOrder of the heading
// on their page. Straight reading plays every clip in order, page steps land on the pages' own
// clips and say their numbers, and heading steps land on every heading.
#include "tests/e2e/cVocamorProcess.h"
#include "testsupport/cDaisyBookMaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace daisy_found_shapes_test {

namespace {

const std::string kBookFolder = "/External Card/Books/found";

struct Shape {
  const char* name;
  cDaisyBookMaker::eDaisyVersion version;
  void (*apply)(cDaisyBookMaker::Options&);
};

// Twelve clips, each in an audio file of its own so that the transcript names the clip; a SMIL
// file per heading (h1, h2, h1 at clips 0, 4 and 8); pages 1..5 at clips 0, 2, 4, 7 and 9.
cDaisyBookMaker::Options optionsOf(const Shape& shape, int clipMs)
{
  cDaisyBookMaker::Options options;
  options.version = shape.version;
  options.title = "Sea stories";
  options.author = "Ivan Petrov";
  options.clips = 12;
  options.clipMs = clipMs;
  options.audioFiles = 12;
  options.smilFiles = 3;
  options.headings = cDaisyBookMaker::spreadHeadings(12, 4, {1, 2});
  options.pages = {{0, 1}, {2, 2}, {4, 3}, {7, 4}, {9, 5}};
  shape.apply(options);
  return options;
}

const Shape kShapes[] = {
    // The page-number pars (class "pagenum") stand in the body with all the others.
    {"Daisy3ParsUnderTheBody", cDaisyBookMaker::eDaisy3, [](cDaisyBookMaker::Options& o) { o.parsUnderBody = true; }},
    // Note references at clips 3, 7 and 11; page 4 starts on one.
    {"Daisy3NoteReferencesInLinks", cDaisyBookMaker::eDaisy3,
     [](cDaisyBookMaker::Options& o) { o.noteRefEvery = 4; }},
    // Pages 1 and 3 start with their headings and share their playOrder.
    {"Daisy3PagesSharingTheHeadingsPlayOrder", cDaisyBookMaker::eDaisy3,
     [](cDaisyBookMaker::Options& o) { o.pagesShareHeadingOrder = true; }},
    // Note references numbered 1..3 between the pages, page classes as some tools write them.
    {"Daisy202NoteReferenceSpans", cDaisyBookMaker::eDaisy202,
     [](cDaisyBookMaker::Options& o) {
       o.noteRefSpans = {1, 5, 10};
       o.pageSpanClass = "Page-Normal";
     }},
};

class DaisyFoundShapes : public ::testing::TestWithParam<Shape> {
protected:
  void startWithBook(int clipMs)
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 4}, {"daisy_pass_by", 5}}, "MSGID_MODE_DAISY"));
    ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
    m_book = cDaisyBookMaker::write(m_vocamor.root.hostPath(kBookFolder), optionsOf(GetParam(), clipMs));
  }

  // The transcript line of clip `index` from its start.
  std::string clipLine(int index) const
  {
    const auto& clip = m_book.clips.at(index);
    return "file " + kBookFolder + "/" + m_book.audioFiles.at(clip.audio) + " from " + std::to_string(clip.beginMs) +
           " ms";
  }

  // The last lines of the transcript, for the message of a failed step.
  std::string heardLately()
  {
    const std::vector<std::string> lines = m_vocamor.transcript.allLines();
    std::string text;
    for (size_t i = lines.size() > 30 ? lines.size() - 30 : 0; i < lines.size(); ++i) text += lines[i] + "\n";
    return text;
  }

  cVocamorProcess m_vocamor;
  cDaisyBookMaker::Book m_book;
};

}  // namespace

TEST_P(DaisyFoundShapes, StraightReadingPlaysEveryClipInOrder)
{
  // Short clips: the whole book plays through in a few seconds of program time.
  ASSERT_NO_FATAL_FAILURE(startWithBook(2000));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  std::vector<std::string> played;
  std::vector<std::string> expected;
  for (size_t i = 0; i < m_book.clips.size(); ++i) expected.push_back(clipLine(static_cast<int>(i)));
  for (std::string item = m_vocamor.nextSpoken(); item.rfind("MSGID_PLAY_COMPLETED", 0) != 0;
       item = m_vocamor.nextSpoken()) {
    ASSERT_NE(item, "") << heardLately();
    if (item.rfind("file ", 0) == 0) played.push_back(item);
  }
  EXPECT_EQ(played, expected);
}

TEST_P(DaisyFoundShapes, PageStepsSayTheNumbersOfThePagesClipsAndHeadingStepsReachEveryHeading)
{
  // Clips of a minute: none ends on its own while the test steps.
  ASSERT_NO_FATAL_FAILURE(startWithBook(60000));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(0)), "");

  // Pages: the unit below headings (no groups).
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PAGES"), "");
  const struct {
    const char* key;
    int page;
    int clip;
  } pageSteps[] = {{"right", 2, 2}, {"right", 3, 4}, {"right", 4, 7}, {"right", 5, 9}, {"left", 4, 7}, {"left", 3, 4}};
  for (const auto& step : pageSteps) {
    SCOPED_TRACE(std::string(step.key) + " to page " + std::to_string(step.page));
    ASSERT_TRUE(m_vocamor.tap(step.key));
    ASSERT_NE(m_vocamor.spoken("MSGID_PAGE"), "") << heardLately();
    // The number as the voice says it: "MSGID_2_1 два".
    const char* const words[] = {"", "один", "два", "три", "четыре", "пять"};
    const std::string number = m_vocamor.nextSpoken();
    EXPECT_EQ(number.substr(number.find(' ') + 1), words[step.page]) << heardLately();
    ASSERT_NE(m_vocamor.spoken(clipLine(step.clip)), "") << heardLately();
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_LAST_PAGE"), "") << "five pages, no more: " << heardLately();

  // Headings: back to the first, then each in turn.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_HEADINGS"), "");
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(8)), "") << heardLately();
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(4)), "") << heardLately();
  ASSERT_TRUE(m_vocamor.tap("left"));
  ASSERT_NE(m_vocamor.spoken(clipLine(0)), "") << heardLately();
  for (int heading : {4, 8}) {
    ASSERT_TRUE(m_vocamor.tap("right"));
    ASSERT_NE(m_vocamor.spoken(clipLine(heading)), "") << "heading at clip " << heading << "\n" << heardLately();
  }
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_LAST_HEADING"), "") << heardLately();
}

INSTANTIATE_TEST_SUITE_P(Shapes, DaisyFoundShapes, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

}  // namespace daisy_found_shapes_test
