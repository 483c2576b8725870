// DAISY books as readers have them, with faults of their own: an audio file missing in the
// middle of a book is named and reading and every step go on past it, the book staying as it
// is; a book without audio, one whose clips name files outside the book, one whose card has
// no room for its navigation and one with a structure error each say what is wrong with it,
// never that there are no books, and a library's exception text is not read out.
#include "documents/front/tests/small_card.h"
#include "tests/e2e/cVocamorProcess.h"
#include "testsupport/cDaisyBookMaker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace daisy_damaged_books_test {
namespace {

namespace fs = std::filesystem;

const std::string kBookFolder = "/External Card/Books/b1";

// The transcript line of clip `index` played from its start.
std::string clipLine(const cDaisyBookMaker::Book& book, int index)
{
  const auto& clip = book.clips.at(index);
  return "file " + kBookFolder + "/" + book.audioFiles.at(clip.audio) + " from " + std::to_string(clip.beginMs) +
         " ms";
}

void rewrite(const std::string& path, const std::regex& what, const std::string& with)
{
  std::stringstream before;
  before << std::ifstream(path, std::ios::binary).rdbuf();
  const std::string after = std::regex_replace(before.str(), what, with);
  ASSERT_NE(after, before.str()) << path;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << after;
}

class DaisyDamagedBooks : public ::testing::Test {
protected:
  // Starts in DAISY mode with the card in, then writes the book onto it.
  void start(const cDaisyBookMaker::Options& options, int unit = 1)
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 4}, {"daisy_pass_by", unit}}, "MSGID_MODE_DAISY"));
    ASSERT_EQ(m_vocamor.control.command("card insert"), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_SD_INSERTED"), "");
    m_book = cDaisyBookMaker::write(m_vocamor.root.hostPath(kBookFolder), options);
  }

  void removeAudioOf(int clip) { m_vocamor.root.remove(kBookFolder + "/" + m_book.audioFiles.at(m_book.clips.at(clip).audio)); }

  // The lines said up to and including the first that holds `text`; fails when it is not said.
  std::vector<std::string> heardUntil(const std::string& text)
  {
    std::vector<std::string> heard;
    for (;;) {
      const std::string line = m_vocamor.nextSpoken();
      if (line.empty()) {
        ADD_FAILURE() << text << " not said after " << ::testing::PrintToString(heard);
        return heard;
      }
      heard.push_back(line);
      if (line.find(text) != std::string::npos) return heard;
    }
  }

  // The missing file is named (and the book is not taken for missing), then clip `next` plays.
  void expectMissingNamedThenClip(int next)
  {
    const std::vector<std::string> heard = heardUntil(clipLine(m_book, next));
    bool named = false;
    for (size_t i = 0; i + 1 < heard.size(); ++i)
      named = named || (heard[i].rfind("MSGID_FILES_NOT_FOUND", 0) == 0 && heard[i + 1].rfind("MSGID_FILE ", 0) == 0);
    EXPECT_TRUE(named) << ::testing::PrintToString(heard);
    for (const std::string& line : heard) {
      EXPECT_EQ(line.find("MSGID_NOT_FOUND_FEMALE"), std::string::npos) << line;
      EXPECT_EQ(line.find("MSGID_CHOOSE_CARD"), std::string::npos) << line;
      EXPECT_EQ(line.find("MSGID_PREPARE"), std::string::npos) << "no conversion again: " << line;
    }
  }

  void expectBookKept()
  {
    EXPECT_TRUE(m_vocamor.root.exists(kBookFolder + "/~DAISY~/ncc.b2"));
    EXPECT_EQ(m_vocamor.root.readFile(kBookFolder + "/~DAISY~/ncc.b2").size(), 512u + 1020u * m_book.clips.size());
  }

  void TearDown() override
  {
    if (!m_card.empty()) small_card::releaseCard(m_card);
  }

  cVocamorProcess m_vocamor;
  cDaisyBookMaker::Book m_book;
  std::string m_card;  // a small card of this test's own, released at its end
};

TEST_F(DaisyDamagedBooks, StraightReadingNamesAMissingFileAndReadsOnToTheEnd)
{
  cDaisyBookMaker::Options options;
  options.clips = 5;
  options.audioFiles = 5;
  options.clipMs = 2000;
  ASSERT_NO_FATAL_FAILURE(start(options));
  removeAudioOf(2);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 1)), "");
  expectMissingNamedThenClip(3);
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 4)), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_PLAY_COMPLETED"), "") << "the book is read to its end";
  expectBookKept();
}

TEST_F(DaisyDamagedBooks, StepsByHeadingPageAndPhraseGoPastAMissingFileBothWays)
{
  // Clips of a minute, each in its own file; headings and pages at clips 0, 4 and 8; the file of
  // clip 4 is missing.
  cDaisyBookMaker::Options options;
  options.clips = 12;
  options.audioFiles = 12;
  options.clipMs = 60000;
  options.headings = cDaisyBookMaker::spreadHeadings(12, 4, {1});
  options.pages = cDaisyBookMaker::spreadPages(12, 4);
  ASSERT_NO_FATAL_FAILURE(start(options, 5));
  removeAudioOf(4);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");

  // Headings: onto the missing clip, reading goes on after it; back, past it to the first.
  ASSERT_TRUE(m_vocamor.tap("right"));
  expectMissingNamedThenClip(5);
  ASSERT_TRUE(m_vocamor.tap("left"));
  expectMissingNamedThenClip(0);

  // Pages, the next unit down, the same both ways.
  ASSERT_TRUE(m_vocamor.tap("down"));
  ASSERT_NE(m_vocamor.spoken("MSGID_PASS_BY_PAGES"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  expectMissingNamedThenClip(5);
  ASSERT_TRUE(m_vocamor.tap("left"));
  expectMissingNamedThenClip(0);
  ASSERT_TRUE(m_vocamor.tap("right"));
  expectMissingNamedThenClip(5);
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 8)), "") << "the steps after it are as ever";

  // Phrases, two units up: back from clip 5 passes over clip 4 to clip 3, forward passes it.
  for (const char* unit : {"MSGID_PASS_BY_HEADINGS", "MSGID_PASS_BY_PHRASES"}) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken(unit), "");
  }
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(m_vocamor.tap("left"));
    ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 7 - i)), "") << i;
  }
  ASSERT_TRUE(m_vocamor.tap("left"));
  expectMissingNamedThenClip(3);
  ASSERT_TRUE(m_vocamor.tap("right"));
  expectMissingNamedThenClip(5);

  // Stop keeps the book, its navigation and the position reached.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  EXPECT_EQ(m_vocamor.query("SELECT fragment FROM daisy_books"), "6\n");
  expectBookKept();
}

// Each book's fault is said as what it is, with the entry file's name, and the mode stays with
// the book, in navigation at the card: never "no DAISY books", never another mode.
TEST_F(DaisyDamagedBooks, ABookWithoutAudioOrWithAStructureErrorSaysWhatIsWrong)
{
  const std::regex audio202("<audio [^>]*>");
  const struct {
    const char* name;
    cDaisyBookMaker::eDaisyVersion version;
    std::function<void(const cDaisyBookMaker::Book&)> damage;
    std::string fault;  // the start of the line that says it
  } rows[] = {
      {"text only", cDaisyBookMaker::eDaisy202,
       [&](const cDaisyBookMaker::Book& book) {
         for (const std::string& smil : book.smilFiles) rewrite(book.folder + "/" + smil, audio202, "");
       },
       "MSGID_DAISY_NO_AUDIO"},
      // The conversion refuses a file outside the book and names it.
      {"audio outside the book", cDaisyBookMaker::eDaisy202,
       [&](const cDaisyBookMaker::Book& book) {
         for (const std::string& smil : book.smilFiles)
           rewrite(book.folder + "/" + smil, std::regex("src=\"([^\"]*\\.mp3)\""), "src=\"../../$1\"");
       },
       "text Отклонён файл вне папки книги"},
      {"structure error", cDaisyBookMaker::eDaisy3,
       [&](const cDaisyBookMaker::Book& book) {
         for (const std::string& xml : book.xmlFiles)
           if (xml.size() > 4 && xml.compare(xml.size() - 4, 4, ".ncx") == 0)
             rewrite(xml, std::regex("(<navPoint [^>]*playOrder=\")[0-9]+\""), "$1first\"");
       },
       "text \xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 2"},  // "Ошибка 2"
      {"entity loop", cDaisyBookMaker::eDaisy202,
       [&](const cDaisyBookMaker::Book& book) {
         std::ofstream(book.entryPath, std::ios::binary | std::ios::trunc)
             << "<?xml version=\"1.0\"?>\n<!DOCTYPE html [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n"
                "<html><body>&a;</body></html>\n";
       },
       "MSGID_CONVERSION_ERROR"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cVocamorProcess vocamor;
    ASSERT_TRUE(vocamor.startInAdvancedControl({{"play_mode", 4}}, "MSGID_MODE_DAISY"));
    ASSERT_EQ(vocamor.control.command("card insert"), "OK");
    ASSERT_NE(vocamor.spoken("MSGID_SD_INSERTED"), "");
    cDaisyBookMaker::Options options;
    options.version = row.version;
    options.clips = 3;
    options.headings = cDaisyBookMaker::spreadHeadings(3, 3, {1});
    const cDaisyBookMaker::Book book = cDaisyBookMaker::write(vocamor.root.hostPath(kBookFolder), options);
    ASSERT_NO_FATAL_FAILURE(row.damage(book));
    ASSERT_TRUE(vocamor.tap("play"));
    std::vector<std::string> heard;
    bool fault = false;
    bool named = false;
    for (std::string line; !named;) {
      line = vocamor.nextSpoken();
      if (line.empty()) break;
      heard.push_back(line);
      fault = fault || line.rfind(row.fault, 0) == 0;
      named = fault && line.rfind("MSGID_FILE ", 0) == 0;
    }
    EXPECT_TRUE(named) << ::testing::PrintToString(heard);
    for (std::string line; line.find("MSGID_CHOOSE_CARD") == std::string::npos;) {
      line = vocamor.nextSpoken();
      if (line.empty()) {
        ADD_FAILURE() << "the mode did not stay at the card: " << ::testing::PrintToString(heard);
        break;
      }
      heard.push_back(line);
    }
    for (const std::string& line : heard) {
      EXPECT_EQ(line.find("MSGID_DAISY_BOOKS_NF"), std::string::npos) << line;
      EXPECT_EQ(line.find("MSGID_MODE_"), std::string::npos) << line;
      EXPECT_EQ(line.find("\xD0\x98\xD1\x81\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"), std::string::npos)  // "Исключ"
          << "the library's exception is logged, not said: " << line;
    }
  }
}

// The navigation file finds room on the card but its parameter file does not: the full card
// is said (not "no books"), and once room is made Play converts and plays the book.
TEST_F(DaisyDamagedBooks, ACardWithNoRoomLeftForTheParametersSaysItIsFull)
{
  const std::string card = m_vocamor.root.hostPath("/External Card");
  fs::create_directories(card);
  const ::testing::AssertionResult made = small_card::makeSmallCard(card, 8u << 20);
  if (!made) GTEST_SKIP() << made.message();
  m_card = card;
  cDaisyBookMaker::Options options;
  options.clips = 3;  // a navigation file of one page of the card
  options.clipMs = 60000;
  options.audioFiles = 3;
  ASSERT_NO_FATAL_FAILURE(start(options));
  ASSERT_TRUE(small_card::fillCard(card, 4096));
  ASSERT_TRUE(m_vocamor.tap("play"));
  const std::vector<std::string> heard = heardUntil("MSGID_CHOOSE_CARD");
  // The full card, then the conversion error with the book's file.
  bool full = false;
  bool said = false;
  for (size_t i = 0; i + 1 < heard.size() && !said; ++i) {
    said = full && heard[i].rfind("MSGID_CONVERSION_ERROR", 0) == 0 && heard[i + 1].rfind("MSGID_FILE ", 0) == 0;
    full = full || heard[i].rfind("MSGID_LOW_CARD_SPACE", 0) == 0;
  }
  full = full && said;
  EXPECT_TRUE(full) << ::testing::PrintToString(heard);
  for (const std::string& line : heard) {
    EXPECT_EQ(line.find("MSGID_DAISY_BOOKS_NF"), std::string::npos) << line;
    EXPECT_EQ(line.find("MSGID_MODE_"), std::string::npos) << line;
  }
  fs::remove(card + "/filler.bin");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_DONE"), "");
  ASSERT_NE(m_vocamor.spoken(clipLine(m_book, 0)), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
}

}  // namespace
}  // namespace daisy_damaged_books_test
