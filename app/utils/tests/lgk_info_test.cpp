/*
 * Checks reading a book's title and author from a text file of "#Key=value" lines into a BookInfo.
 * Each test builds a temporary device root, and those that need a file write it there before
 * reading it by device path. Text values come out in Windows-1251, and a field without a line
 * keeps what the caller had in it.
 */
#include "app/utils/lgk_info.h"

#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct LgkCase {
  const char* what;
  std::string content;
  std::string title;
  std::string author;
};

TEST(GetLgkInfo, ReadsTitleAndAuthorLines)
{
  const std::string cp1251Title = "\xC2\xEE\xE9\xED\xE0 \xE8 \xEC\xE8\xF0";  // "Война и мир"
  const std::string cp1251Author = "\xD2\xEE\xEB\xF1\xF2\xEE\xE9";            // "Толстой"
  // The same words in code page 866, so a match with the Windows-1251 strings proves the
  // conversion.
  const std::string cp866Title = "\x82\xAE\xA9\xAD\xA0 \xA8 \xAC\xA8\xE0";
  const std::string cp866Author = "\x92\xAE\xAB\xE1\xE2\xAE\xA9";
  // A marker in the last line still governs the lines above it, so values cannot be converted for
  // good as they are read. The value starts after the first equals sign, so "a=b=c" stays whole.
  const LgkCase cases[] = {
      {"plain", "#GUID={0}\n#Title=Book\n#Author=Writer\n", "Book", "Writer"},
      {"cp866 marker first", "#Bookvane OEM\n#Title=" + cp866Title + "\n#Author=" + cp866Author + "\n",
       cp1251Title, cp1251Author},
      {"cp866 marker last", "#Title=" + cp866Title + "\n#Author=" + cp866Author + "\n#Bookvane OEM 2\n",
       cp1251Title, cp1251Author},
      {"utf-8 marker", "#Bookvane UTF-8\n#Title=Война\n", "\xC2\xEE\xE9\xED\xE0", "keep"},
      {"last title wins", "#Title=First\n#Title=Second\n", "Second", "keep"},
      {"value keeps further equals", "#Title=a=b=c\n", "a=b=c", "keep"},
      {"keys compared exactly", "#title=lower\n#Titles=longer\nTitle=nohash\n #Title=blank\n",
       "keep", "keep"},
      {"carriage returns of a Windows file", "#Title=Book\r\n#Author=Writer\r\n", "Book",
       "Writer"},
      {"empty value", "#Author=\n", "keep", ""},
      {"no keys", "just text\n", "keep", "keep"},
  };
  for (const LgkCase& c : cases) {
    cTempDeviceRoot root;
    root.writeFile("/Internal Card/Book/book.lgk", c.content);
    BookInfo info {"keep", "keep"};
    // Reading traces to standard output; the capture must be ended before the next round, as gtest
    // allows one at a time.
    testing::internal::CaptureStdout();
    EXPECT_TRUE(get_lgk_info("/Internal Card/Book/book.lgk", info)) << c.what;
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(info.title, c.title) << c.what;
    EXPECT_EQ(info.author, c.author) << c.what;
  }
}

TEST(GetLgkInfo, TracesEveryKeyLineOnStandardOutput)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/b.lgk", "#Title=T\n#GUID={x}\n#Marker\nignored=line\n");
  BookInfo info;
  testing::internal::CaptureStdout();
  EXPECT_TRUE(get_lgk_info("/Internal Card/b.lgk", info));
  // A key that fills no field is traced too, but a line lacking either the '#' or the equals sign
  // is not.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "key=Title value=T\nkey=GUID value={x}\n");
}

TEST(GetLgkInfo, MissingFileIsFalseAndLeavesTheInfo)
{
  cTempDeviceRoot root;
  BookInfo info {"keep", "keep"};
  EXPECT_FALSE(get_lgk_info("/Internal Card/none.lgk", info));
  // Byte 0x98 has no character in Windows-1251.
  EXPECT_FALSE(get_lgk_info("/Internal Card/bad\x98.lgk", info));
  EXPECT_EQ(info.title, "keep");
  EXPECT_EQ(info.author, "keep");
}

TEST(GetLgkInfo, FindsTheFileWithoutRegardToCase)
{
  cTempDeviceRoot root;
  root.writeFile("/Internal Card/Book/BOOK.LGK", "#Title=Found\n");
  BookInfo info;
  EXPECT_TRUE(get_lgk_info("/internal card/book/book.lgk", info));
  EXPECT_EQ(info.title, "Found");
}

}  // namespace
