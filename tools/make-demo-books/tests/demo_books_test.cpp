// The demo card's books: made once, complete, and never written over on later set-ups.
#include "tools/make-demo-books/demo_books.h"

#include "documents/front/GetDocConverter.h"
#include "documents/navigator/cDocDbNavigator.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const std::string kCard = "/External Card";
const std::string kFairyTales = "/External Card/Чтение/Книги DAISY/Сказки северного леса";
const std::string kVolga = "/External Card/Чтение/Книги DAISY/Путешествие по Волге";
const std::string kAudioBooks = "/External Card/Чтение/Аудиокниги";
const std::string kDocuments = "/External Card/Документы";

// The documents of the other formats: the story, after a line naming the format.
const std::vector<std::pair<std::string, std::string>> kFormatDocuments = {
    {"Рассказ о гавани, Word 97.doc", "Word 97"},
    {"Рассказ о гавани, Word.docx", "Word"},
    {"Рассказ о гавани, RTF.rtf", "RTF"},
    {"Рассказ о гавани, OpenDocument.odt", "OpenDocument"},
    {"Рассказ о гавани, EPUB.epub", "EPUB"},
    {"Рассказ о гавани, FictionBook.fb2", "FictionBook"},
    {"Рассказ о гавани, HTML.html", "HTML"},
    {"Рассказ о гавани, DocBook.xml", "DocBook"},
    {"Рассказ о гавани, PDF.pdf", "PDF"}};

int keepGoing(int, void*) { return 0; }

// The sentences of a converted document in their order, trimmed; none when it cannot be read.
std::vector<std::string> sentencesOf(const std::string& hostDb)
{
  std::vector<std::string> rows;
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(hostDb.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT text FROM sentences ORDER BY id", -1, &statement, nullptr) == SQLITE_OK) {
      while (sqlite3_step(statement) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        std::string row = text != nullptr ? text : "";
        row.erase(0, row.find_first_not_of(" \t\r\n"));
        row.erase(row.find_last_not_of(" \t\r\n") + 1);
        if (!row.empty()) rows.push_back(row);
      }
    }
    sqlite3_finalize(statement);
  }
  sqlite3_close(db);
  return rows;
}

// Every name in the card's folder tree: no half-made book may be left behind.
std::vector<std::string> namesUnder(const std::string& hostFolder)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) names.push_back(entry.path().filename());
  return names;
}

}  // namespace

TEST(DemoBooks, AnEmptyCardGetsEveryBookWithItsTitle)
{
  cTempDeviceRoot root;
  const auto made = makeDemoBooks(root.hostPath(kCard));
  ASSERT_EQ(made.size(), 4u);
  for (const sDemoBookResult& book : made) EXPECT_TRUE(book.made) << book.folder;

  const std::string ncc = root.readFile(kFairyTales + "/ncc.html");
  EXPECT_NE(ncc.find("Сказки северного леса"), std::string::npos);
  EXPECT_NE(ncc.find("Анна Берёзкина"), std::string::npos);
  const std::string opf = root.readFile(kVolga + "/volga.opf");
  EXPECT_NE(opf.find("Путешествие по Волге"), std::string::npos);
  EXPECT_NE(opf.find("Пётр Соколов"), std::string::npos);

  // The talking book: its book file marked UTF-8 and, in the folder named like it, the three
  // fragments that its lines name.
  const std::string lgk = root.readFile(kAudioBooks + "/Tale.lgk");
  EXPECT_EQ(lgk.rfind("#Bookvane UTF-8\r\n", 0), 0u) << lgk;
  EXPECT_NE(lgk.find("\r\n#Title=Колобок\r\n"), std::string::npos) << lgk;
  EXPECT_NE(lgk.find("\r\n#Author=Русская народная сказка\r\n"), std::string::npos) << lgk;
  // The M3U book list beside it: extended M3U in Windows-1251 that names the book, each entry
  // in its own folder.
  const std::string m3u = root.readFile(kAudioBooks + "/Teremok.m3u");
  EXPECT_EQ(m3u.rfind(iconvRecode("UTF-8", "CP1251", std::string("#EXTM3U\r\n#PLAYLIST:Теремок\r\n")), 0), 0u) << m3u;
  EXPECT_NE(m3u.find(iconvRecode("UTF-8", "CP1251", std::string("#EXTINF:20,Теремок, часть 1\r\n"))), std::string::npos)
      << m3u;
  for (const char* fragment : {"01.mp3", "02.mp3", "03.mp3"}) {
    EXPECT_NE(lgk.find(std::string("\r\nTale\\") + fragment + "\r\n"), std::string::npos) << fragment;
    EXPECT_GT(root.readFile(kAudioBooks + "/Tale/" + fragment).size(), 1000u) << fragment;
    EXPECT_NE(m3u.find(std::string("\r\nTeremok/") + fragment + "\r\n"), std::string::npos) << fragment;
    EXPECT_GT(root.readFile(kAudioBooks + "/Teremok/" + fragment).size(), 1000u) << fragment;
  }

  // The documents: one in Windows-1251 (its Russian is not UTF-8), one in UTF-8, each of several
  // paragraphs of sentences.
  const std::string guide = root.readFile(kDocuments + "/Как читать документы.txt");
  EXPECT_EQ(guide.find("Как"), std::string::npos);
  const std::string guideText = iconvRecode("CP1251", "UTF-8", guide);
  EXPECT_EQ(guideText.rfind("Как читать документы.\r\n\r\n", 0), 0u) << guideText;
  EXPECT_NE(guideText.find("Windows-1251"), std::string::npos) << guideText;
  EXPECT_NE(guideText.find("«Стоп»"), std::string::npos) << guideText;
  const std::string story = root.readFile(kDocuments + "/Осенний лес.txt");
  EXPECT_EQ(story.rfind("Осенний лес.\r\n\r\n", 0), 0u) << story;
  EXPECT_NE(story.find("UTF-8"), std::string::npos) << story;
  for (const std::string* text : {&guideText, &story}) {
    size_t paragraphs = 0;
    for (size_t at = 0; (at = text->find("\r\n\r\n", at)) != std::string::npos; at += 4) ++paragraphs;
    EXPECT_GE(paragraphs, 3u) << *text;
  }
  EXPECT_EQ(made[3].totalMs, 0);

  // Every document reads in the text mode: converted as the reader converts it, the story
  // begins with its title and names its format, the plain texts begin with their titles.
  root.makeDir("/Internal Card/RUNTIME/CONVERTED");
  struct sReadable {
    std::string name;
    std::string firstSentence;
    std::string secondSentence;
    int32_t encoding;  // a plain text's; 0 for the other formats
  };
  std::vector<sReadable> documents = {{"Как читать документы.txt", "Как читать документы.",
                                       "Этот документ записан в кодировке Windows-1251.", 1},
                                      {"Осенний лес.txt", "Осенний лес.", "Этот документ записан в кодировке UTF-8.", 6}};
  for (const auto& [name, format] : kFormatDocuments)
    documents.push_back({name, "Гавань на рассвете.", "Этот документ записан в формате " + format + ".", 0});
  for (size_t i = 0; i < documents.size(); ++i) {
    const sReadable& document = documents[i];
    SCOPED_TRACE(document.name);
    const std::string source = iconvRecode("UTF-8", "CP1251", kDocuments + "/" + document.name);
    const int32_t code = GetDocConverter(source);
    ASSERT_NE(code, eDocFormatNone);
    const std::string db = "/Internal Card/RUNTIME/CONVERTED/" + std::to_string(i) + ".db";
    cDocDbNavigator navigator(0);
    ASSERT_EQ(navigator.convert(source, db, document.encoding != 0 ? document.encoding : 128 + code, keepGoing,
                                nullptr, 0),
              0);
    const std::vector<std::string> sentences = sentencesOf(root.hostPath(db));
    ASSERT_GE(sentences.size(), 5u);
    EXPECT_EQ(sentences[0], document.firstSentence);
    EXPECT_EQ(sentences[1], document.secondSentence);
  }

  for (const std::string& name : namesUnder(root.hostPath(kCard))) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  // Long enough to listen to, short enough to make in a moment: the DAISY books a few minutes
  // each, the talking books a minute each.
  EXPECT_GE(made[0].totalMs, 2 * 60 * 1000);
  EXPECT_GE(made[1].totalMs, 2 * 60 * 1000);
  EXPECT_GE(made[2].totalMs, 2 * 60 * 1000);
  for (const sDemoBookResult& book : made) EXPECT_LE(book.totalMs, 10 * 60 * 1000) << book.folder;
}

TEST(DemoBooks, BooksAlreadyThereAndFoldersOfTheUsersAreLeftAlone)
{
  cTempDeviceRoot root;
  makeDemoBooks(root.hostPath(kCard));
  // What the program and the user left in a book: its conversion, a changed entry file.
  root.writeFile(kFairyTales + "/~DAISY~/ncc.b2", "converted");
  root.writeFile(kFairyTales + "/ncc.html", "edited");
  root.remove(kVolga);
  root.makeDir(kVolga);
  // A talking-book folder whose book the user replaced with one of their own, and documents
  // that the user deleted and replaced.
  root.remove(kAudioBooks);
  root.writeFile(kAudioBooks + "/Mine.lgk", "mine");
  root.remove(kDocuments);
  root.writeFile(kDocuments + "/Мой.txt", "mine");

  const auto again = makeDemoBooks(root.hostPath(kCard));
  ASSERT_EQ(again.size(), 4u);
  for (const sDemoBookResult& book : again) EXPECT_FALSE(book.made) << book.folder;
  EXPECT_EQ(namesUnder(root.hostPath(kAudioBooks)), std::vector<std::string>{"Mine.lgk"});
  EXPECT_EQ(namesUnder(root.hostPath(kDocuments)), std::vector<std::string>{"Мой.txt"});
  EXPECT_EQ(root.readFile(kFairyTales + "/~DAISY~/ncc.b2"), "converted");
  EXPECT_EQ(root.readFile(kFairyTales + "/ncc.html"), "edited");
  EXPECT_TRUE(namesUnder(root.hostPath(kVolga)).empty());
}

TEST(DemoBooks, AHalfBookOfAnInterruptedRunIsMadeAfresh)
{
  cTempDeviceRoot root;
  const std::string daisyPartial = "/External Card/Чтение/Книги DAISY/.Путешествие по Волге.part";
  root.writeFile(daisyPartial + "/volga.opf", "cut short");
  root.writeFile(daisyPartial + "/stray.mp3", "x");
  const std::string talkingPartial = "/External Card/Чтение/.Аудиокниги.part";
  root.writeFile(talkingPartial + "/Tale.lgk", "cut short");
  root.writeFile(talkingPartial + "/Tale/04.mp3", "x");
  const std::string documentsPartial = "/External Card/.Документы.part";
  root.writeFile(documentsPartial + "/Осенний лес.txt", "cut");

  makeDemoBooks(root.hostPath(kCard));
  EXPECT_FALSE(root.exists(daisyPartial));
  EXPECT_FALSE(root.exists(kVolga + "/stray.mp3"));
  EXPECT_NE(root.readFile(kVolga + "/volga.opf").find("Путешествие по Волге"), std::string::npos);
  EXPECT_FALSE(root.exists(talkingPartial));
  EXPECT_FALSE(root.exists(kAudioBooks + "/Tale/04.mp3"));
  EXPECT_NE(root.readFile(kAudioBooks + "/Tale.lgk").find("#Title=Колобок"), std::string::npos);
  EXPECT_FALSE(root.exists(documentsPartial));
  EXPECT_NE(root.readFile(kDocuments + "/Осенний лес.txt").find("лиса"), std::string::npos);
}

TEST(DemoBooks, ACardFolderThatCannotHoldBooksIsReported)
{
  cTempDeviceRoot root;
  root.remove(kCard);
  root.writeFile(kCard, "a file, no folder");
  EXPECT_THROW(makeDemoBooks(root.hostPath(kCard)), std::runtime_error);
}
