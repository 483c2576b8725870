// DAISY books as they are found, with faults of their own: an audio file missing in the middle
// is named and reading and steps go past it (the book, its navigation file and its position
// stay); a book without audio, one whose clips name a file outside the book, one with a
// structure error and one that the XML library rejects each say what is wrong, not that
// there are no books, and the mode stays with the book.
#include "books/daisy/tests/daisy_reader_fixture.h"

#include "books/daisy/daisy_navigation.h"
#include "sound/player/PlayResult.h"
#include "storage/kvradb/cDbStorage.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

namespace {

using namespace daisy_test;

using cDaisyDamagedTest = cDaisyReaderTest;

std::string readAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

void rewrite(const std::string& path, const std::regex& what, const std::string& with)
{
  const std::string before = readAll(path);
  const std::string after = std::regex_replace(before, what, with);
  ASSERT_NE(after, before) << path;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << after;
}

// Six clips in three audio files of two clips each, a heading and a page on every file's first
// clip; the middle file (clips 3 and 4) is deleted after the book was made.
class cDaisyMissingFileTest : public cDaisyReaderTest {
protected:
  void SetUp() override
  {
    known({"FILES_NOT_FOUND"});
    cDaisyBookMaker::Options options = clips(6, 3);
    for (int clip : {0, 2, 4}) {
      options.headings.push_back({clip, 1, "Chapter " + std::to_string(clip / 2 + 1), ""});
      options.pages.push_back({clip, clip / 2 + 1});
    }
    m_book = writeBook("b1", options);
    std::filesystem::remove(m_book.folder + "/" + m_book.audioFiles.at(1));
    open(m_reader);
    ASSERT_EQ(m_reader.header().audio_fragment_count, 6);
  }

  void moveTo(unsigned fragment)
  {
    ASSERT_TRUE(m_reader.setLocation(nullptr, nullptr, &fragment, 0, false));
    newLines();
  }

  // The missing file was named, and only it.
  void expectMissingNamed(const spoken_test::Ids& said)
  {
    ASSERT_TRUE(has(said, "FILES_NOT_FOUND")) << testing::PrintToString(said);
    const auto at = std::find(said.begin(), said.end(), "FILES_NOT_FOUND");
    ASSERT_NE(std::next(at), said.end());
    EXPECT_EQ(*std::next(at), "FILE");
    EXPECT_FALSE(has(said, "NOT_FOUND_FEMALE")) << "no missing book";
  }

  void expectBookKept()
  {
    EXPECT_EQ(m_reader.navigationSource(), "/USB Disk/b1/ncc.html");
    EXPECT_TRUE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.b2"));
    EXPECT_TRUE(m_root.exists("/USB Disk/b1/~DAISY~/ncc.pr2"));
  }

  cDaisyBookMaker::Book m_book;
  cBookDaisy m_reader;
};

TEST_F(cDaisyMissingFileTest, ReadingNamesTheMissingFileAndGoesOnAfterIt)
{
  // Clips 1-2 play as one range; the next record's file is missing.
  EXPECT_EQ(m_reader.play(), ePlayFragmentCompleted);
  ASSERT_TRUE(m_reader.goNextAtEnd());
  ASSERT_EQ(m_reader.currentFragment(), 3u);
  newLines();
  EXPECT_EQ(m_reader.play(), ePlayContinue) << "reading goes on";
  expectMissingNamed(heard());
  EXPECT_EQ(m_reader.currentFragment(), 5u) << "the next clip whose audio is there";
  EXPECT_EQ(top().fragment_, 5);
  EXPECT_EQ(top().offset_, 0);
  expectBookKept();

  EXPECT_EQ(m_reader.play(), ePlayFragmentCompleted);
  bool third = false;
  for (const std::string& line : newLines()) third = third || line.find(m_book.audioFiles[2]) != std::string::npos;
  EXPECT_TRUE(third) << "the file after the missing one plays";
  EXPECT_EQ(m_reader.currentFragment(), 6u);
}

TEST_F(cDaisyMissingFileTest, AMissingFileAtTheBookEndEndsTheBook)
{
  std::filesystem::remove(m_book.folder + "/" + m_book.audioFiles[2]);
  moveTo(3);
  EXPECT_EQ(m_reader.play(), ePlayRangeCompleted) << "read to its end";
  expectMissingNamed(heard());
  EXPECT_EQ(m_reader.currentFragment(), 6u);
  EXPECT_FALSE(m_reader.goNextAtEnd()) << "the last record of the only book";
  expectBookKept();
}

TEST_F(cDaisyMissingFileTest, StepsByEveryUnitGoPastTheMissingFileBothWays)
{
  const struct {
    int unit;
    unsigned from;
    bool forward;
    unsigned landing;   // where the step stands
    unsigned playing;   // where reading then starts
  } rows[] = {
      {eDaisyUnitHeadings, 1, true, 3, 5},  // onto the missing chapter: reading passes it
      {eDaisyUnitHeadings, 5, false, 1, 1},  // back over it to the chapter before
      {eDaisyUnitPages, 1, true, 3, 5},
      {eDaisyUnitPages, 5, false, 1, 1},
      {eDaisyUnitLevel1, 5, false, 1, 1},
      {eDaisyUnitPhrases, 2, true, 3, 5},
      {eDaisyUnitPhrases, 5, false, 2, 2},
  };
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& row = rows[i];
    moveTo(row.from);
    m_reader.setPassBy(row.unit);
    EXPECT_TRUE(m_reader.stepByPassBy(row.forward)) << i;
    const spoken_test::Ids stepped = heard();
    EXPECT_EQ(m_reader.currentFragment(), row.landing) << i;
    if (!row.forward) {
      expectMissingNamed(stepped);
      continue;
    }
    const int result = m_reader.play();
    EXPECT_EQ(result, ePlayContinue) << i;
    expectMissingNamed(heard());
    EXPECT_EQ(m_reader.currentFragment(), row.playing) << i;
  }
  expectBookKept();
}

TEST_F(cDaisyMissingFileTest, TheStoredPositionOnTheMissingFileStays)
{
  const std::string guid = m_reader.guid();
  moveTo(4);
  m_reader.saveBookAndVolumePosition(nullptr);
  EXPECT_EQ(m_reader.play(), ePlayContinue);
  unsigned fragment = 0;
  unsigned offset = 9;
  cDbStorageRtm::getInstance()->loadPlaypos(guid, "daisy_books", fragment, offset);
  EXPECT_EQ(fragment, 4u) << "for when the file is back";
  expectBookKept();
}

// Books whose conversion or load cannot give anything to play: each says its own fault with
// the file it concerns, and the mode stays with the book (navigation), never "no books".
TEST_F(cDaisyDamagedTest, EachFaultOfABookIsSaidAsWhatItIs)
{
  known({"DAISY_NO_AUDIO", "DAISY_BOOKS_NF"});
  const std::regex audio202("<audio [^>]*>");
  const struct {
    const char* name;
    std::function<void(const cDaisyBookMaker::Book&)> damage;
    std::string fault;   // the id said first, or the text's start
    bool daisy3;
  } rows[] = {
      {"text only",
       [&](const cDaisyBookMaker::Book& book) {
         for (const std::string& smil : book.smilFiles) rewrite(book.folder + "/" + smil, audio202, "");
       },
       "DAISY_NO_AUDIO", false},
      {"audio outside the book",
       [&](const cDaisyBookMaker::Book& book) {
         for (const std::string& smil : book.smilFiles)
           rewrite(book.folder + "/" + smil, std::regex("src=\"([^\"]*\\.mp3)\""), "src=\"../other/$1\"");
       },
       // The converter refuses every such reference and names the first.
       "text:Отклонён файл вне папки книги", false},
      {"structure error",
       [&](const cDaisyBookMaker::Book& book) {
         for (const std::string& xml : book.xmlFiles)
           if (xml.size() > 4 && xml.compare(xml.size() - 4, 4, ".ncx") == 0)
             rewrite(xml, std::regex("(<navPoint [^>]*playOrder=\")[0-9]+\""), "$1first\"");
       },
       "text:\xD0\x9E\xD1\x88\xD0\xB8\xD0\xB1\xD0\xBA\xD0\xB0 2", true},  // "Ошибка 2"
      {"rejected by the XML library",
       [&](const cDaisyBookMaker::Book& book) {
         std::ofstream(book.entryPath, std::ios::binary | std::ios::trunc)
             << "<?xml version=\"1.0\"?>\n<!DOCTYPE html [<!ENTITY a \"&b;\"><!ENTITY b \"&a;\">]>\n"
                "<html><body>&a;</body></html>\n";
       },
       "CONVERSION_ERROR", false},
  };
  for (const auto& row : rows) {
    m_root.remove(kDisk);
    m_root.writeFile(std::string(kDisk) + "/~usb.id", kUsbId);
    cStackMp3Doc::instance().clear();
    cDaisyBookMaker::Options options = clips(3);
    if (row.daisy3) options.version = cDaisyBookMaker::eDaisy3;
    options.headings.push_back({0, 1, "One", ""});
    const cDaisyBookMaker::Book book = writeBook("b1", options);
    row.damage(book);
    newLines();
    cBookDaisy reader;
    cMedia medium = disk();
    EXPECT_EQ(reader.loadBookForMedia(medium), 2) << row.name << ": navigation mode, the book is there";
    const spoken_test::Ids said = heard();
    const auto fault = std::find_if(said.begin(), said.end(), [&](const std::string& item) {
      return item.rfind(row.fault, 0) == 0;
    });
    if (fault == said.end()) {
      ADD_FAILURE() << row.name << " says " << testing::PrintToString(said);
      continue;
    }
    EXPECT_TRUE(std::find(fault, said.end(), "FILE") != said.end()) << row.name << testing::PrintToString(said);
    EXPECT_FALSE(has(said, "DAISY_BOOKS_NF")) << row.name;
    for (const std::string& item : said)
      EXPECT_EQ(item.find("\xD0\x98\xD1\x81\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87"), std::string::npos)  // "Исключ"
          << row.name << ": the library's exception is logged, not said";
    EXPECT_TRUE(reader.navigationSource().empty()) << row.name;
  }
}

}  // namespace
