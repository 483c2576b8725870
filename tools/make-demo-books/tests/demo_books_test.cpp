// The demo card's books: made once, complete, and never written over on later set-ups.
#include "tools/make-demo-books/demo_books.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

const std::string kCard = "/External Card";
const std::string kFairyTales = "/External Card/Книги DAISY/Сказки северного леса";
const std::string kVolga = "/External Card/Книги DAISY/Путешествие по Волге";

// Every name in the card's folder tree: no half-made book may be left behind.
std::vector<std::string> namesUnder(const std::string& hostFolder)
{
  std::vector<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(hostFolder)) names.push_back(entry.path().filename());
  return names;
}

}  // namespace

TEST(DemoBooks, AnEmptyCardGetsBothBooksWithTheirTitles)
{
  cTempDeviceRoot root;
  const auto made = makeDemoBooks(root.hostPath(kCard));
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(made[0].made);
  EXPECT_TRUE(made[1].made);

  const std::string ncc = root.readFile(kFairyTales + "/ncc.html");
  EXPECT_NE(ncc.find("Сказки северного леса"), std::string::npos);
  EXPECT_NE(ncc.find("Анна Берёзкина"), std::string::npos);
  const std::string opf = root.readFile(kVolga + "/volga.opf");
  EXPECT_NE(opf.find("Путешествие по Волге"), std::string::npos);
  EXPECT_NE(opf.find("Пётр Соколов"), std::string::npos);

  for (const std::string& name : namesUnder(root.hostPath(kCard))) EXPECT_EQ(name.find(".part"), std::string::npos) << name;
  // A few minutes each: long enough to listen to, short enough to make in a moment.
  for (const sDemoBookResult& book : made) {
    EXPECT_GE(book.totalMs, 2 * 60 * 1000) << book.folder;
    EXPECT_LE(book.totalMs, 10 * 60 * 1000) << book.folder;
  }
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

  const auto again = makeDemoBooks(root.hostPath(kCard));
  ASSERT_EQ(again.size(), 2u);
  EXPECT_FALSE(again[0].made);
  EXPECT_FALSE(again[1].made);
  EXPECT_EQ(root.readFile(kFairyTales + "/~DAISY~/ncc.b2"), "converted");
  EXPECT_EQ(root.readFile(kFairyTales + "/ncc.html"), "edited");
  EXPECT_TRUE(namesUnder(root.hostPath(kVolga)).empty());
}

TEST(DemoBooks, AHalfBookOfAnInterruptedRunIsMadeAfresh)
{
  cTempDeviceRoot root;
  const std::string partial = "/External Card/Книги DAISY/.Путешествие по Волге.part";
  root.writeFile(partial + "/volga.opf", "cut short");
  root.writeFile(partial + "/stray.mp3", "x");

  makeDemoBooks(root.hostPath(kCard));
  EXPECT_FALSE(root.exists(partial));
  EXPECT_FALSE(root.exists(kVolga + "/stray.mp3"));
  EXPECT_NE(root.readFile(kVolga + "/volga.opf").find("Путешествие по Волге"), std::string::npos);
}

TEST(DemoBooks, ACardFolderThatCannotHoldBooksIsReported)
{
  cTempDeviceRoot root;
  root.remove(kCard);
  root.writeFile(kCard, "a file, no folder");
  EXPECT_THROW(makeDemoBooks(root.hostPath(kCard)), std::runtime_error);
}
