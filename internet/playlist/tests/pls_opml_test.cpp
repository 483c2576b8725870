/*
 * Tests the PLS and OPML readers through PlaylistParseByExt, so the choice by extension is
 * exercised too. The helpers readPls and readOpml put a text into a stream, check the returned
 * result and hand back the playlist for closer inspection. The PLS tests deal with key order,
 * defaults and which keys count; the OPML tests deal with which outlines become entries and how
 * broken documents and entities are handled.
 */
#include "internet/playlist/OpmlParse.h"
#include "internet/playlist/PlaylistParse.h"
#include "internet/playlist/PlsParse.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Expects success each time, because even a text without any section is taken as a PLS list, just
// an empty one.
M3uPlaylist readPls(const std::string& text)
{
  M3uPlaylist playlist;
  std::istringstream stream(text);
  std::string error;
  EXPECT_TRUE(PlaylistParseByExt(nullptr, playlist, ".Pls", stream, nullptr, 0, error));
  EXPECT_EQ(playlist.type, "pls");
  return playlist;
}

// Returns the playlist after a refusal as well, so that a caller can check that nothing was put
// into it.
M3uPlaylist readOpml(const std::string& text, bool expected = true)
{
  M3uPlaylist playlist;
  std::istringstream stream(text);
  std::string error;
  EXPECT_EQ(PlaylistParseByExt(nullptr, playlist, ".OPML", stream, nullptr, 0, error), expected);
  return playlist;
}

}  // namespace

TEST(PlsParse, KeepsTheIniReadersKeyOrder)
{
  std::string text = "[playlist]\r\nNumberOfEntries=12\r\n";
  for (int i = 1; i <= 12; ++i) {
    text += "File" + std::to_string(i) + "=http://radio.example/" + std::to_string(i) + "\r\n";
    text += "Title" + std::to_string(i) + "=Station " + std::to_string(i) + "\r\n";
  }
  text += "Version=2\r\n";
  const M3uPlaylist playlist = readPls(text);
  std::vector<std::string> order;
  for (const M3uRecord& entry : playlist.entries) order.push_back(entry.url.substr(entry.url.rfind('/') + 1));
  // Keys are sorted as text and not as numbers, so File10 to File12 come before File2.
  EXPECT_EQ(order, (std::vector<std::string>{"1", "10", "11", "12", "2", "3", "4", "5", "6", "7", "8", "9"}));
  // The second entry is File10, and its title shows that titles are matched by number, not by
  // position.
  EXPECT_EQ(playlist.entries[1].name, "Station 10");
}

TEST(PlsParse, LengthTitleAndLocalEntries)
{
  struct Case {
    const char* lines;
    const char* type;
    float duration;
    const char* name;
  };
  // A missing, unreadable or negative length makes the entry a "stream" of duration -1; a positive
  // one leaves the type empty. A missing or empty title gives the default name, which ends in a
  // space. For the local path, length and title are both ignored.
  const Case cases[] = {
      {"File1=http://radio.example/a\nLength1=300\nTitle1=News", "", 300, "News"},
      {"File1=http://radio.example/a\nLength1=-1\nTitle1=News", "stream", -1, "News"},
      {"File1=http://radio.example/a\nTitle1=News", "stream", -1, "News"},
      {"File1=http://radio.example/a\nLength1=long\nTitle1=News", "stream", -1, "News"},
      {"File1=HTTPS://radio.example/a\nLength1=12.5", "", 12.5f, "Без названия "},
      {"File1=http://radio.example/a\nTitle1=", "stream", -1, "Без названия "},
      {"File1=/Internal Card/Music/a.mp3\nLength1=300\nTitle1=Song", "", -1, ""},
  };
  for (const Case& c : cases) {
    const M3uPlaylist playlist = readPls(std::string("[Playlist]\n") + c.lines + "\n");
    ASSERT_EQ(playlist.entries.size(), 1u) << c.lines;
    EXPECT_EQ(playlist.entries[0].type, c.type) << c.lines;
    EXPECT_FLOAT_EQ(playlist.entries[0].duration, c.duration) << c.lines;
    EXPECT_EQ(playlist.entries[0].name, c.name) << c.lines;
  }
}

TEST(PlsParse, OnlyFileKeysWithANumberMakeEntries)
{
  // A byte order mark before the section is accepted, and "file3" shows that the key's letter case
  // does not matter. "FileX", "File" and "File4a" lack a clean number, and the last File1 stands
  // in another section.
  const M3uPlaylist playlist = readPls(
      "\xEF\xBB\xBF[playlist]\nfile3=http://radio.example/3\nFileX=http://radio.example/x\n"
      "File=http://radio.example/none\nFile4a=http://radio.example/4a\n[other]\nFile1=http://radio.example/o\n");
  ASSERT_EQ(playlist.entries.size(), 1u);
  EXPECT_EQ(playlist.entries[0].url, "http://radio.example/3");
  EXPECT_TRUE(readPls("no ini at all").entries.empty());
}

TEST(OpmlParse, ReadsTheRssOutlinesDirectlyBelowTheBody)
{
  const M3uPlaylist playlist = readOpml(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
      "<opml version=\"2.0\"><head><title>Мои <![CDATA[подкасты]]></title></head><body>\r\n"
      "<outline TYPE=\"RSS\" Title=\"Новости\" XMLURL=\"http://feeds.example/news.xml\" text=\"N\"/>\r\n"
      "<outline type=\"link\" title=\"Site\" xmlUrl=\"http://feeds.example/site\"/>\r\n"
      "<outline text=\"Category\" title=\"Category\">\r\n"
      "  <outline type=\"rss\" title=\"Nested\" xmlUrl=\"http://feeds.example/nested.xml\"/>\r\n"
      "</outline>\r\n"
      "<outline type=\"rss\" text=\"Only text\" xmlUrl=\"https://feeds.example/t.xml\"/>\r\n"
      "</body></opml>\r\n");
  EXPECT_EQ(playlist.type, "opml");
  EXPECT_EQ(playlist.name, "Мои подкасты");
  ASSERT_EQ(playlist.entries.size(), 2u);
  // Attribute names and the value "rss" are matched in any letter case, but the type is stored as
  // written.
  EXPECT_EQ(playlist.entries[0].type, "RSS");
  EXPECT_EQ(playlist.entries[0].url, "http://feeds.example/news.xml");
  // The title is preferred to text="N" when both are present.
  EXPECT_EQ(playlist.entries[0].name, "Новости");
  EXPECT_EQ(playlist.entries[0].author, "Новости");
  EXPECT_EQ(playlist.entries[0].local, 0);
  // Podcast apps export the name as "text" only.
  EXPECT_EQ(playlist.entries[1].name, "Only text");
  // The author comes from the title attribute alone, so an outline with just a text gets a name
  // but no author.
  EXPECT_EQ(playlist.entries[1].author, "");
  EXPECT_NE(playlist.raw_content.find("<opml"), std::string::npos);
}

TEST(OpmlParse, RefusesWhatIsNoOpmlAndExpandsNoEntity)
{
  readOpml("<rss><channel/></rss>", false);
  // Cut off in the middle of a tag, so it is not well-formed XML.
  readOpml("<opml><body><outline", false);
  readOpml("", false);

  // An external entity is neither fetched nor read from the disk: the document is refused or
  // the reference stays empty, but no file's text reaches the entry.
  const M3uPlaylist external = readOpml(
      "<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY x SYSTEM \"file:///etc/hostname\">]>"
      "<opml><body><outline type=\"rss\" title=\"&x;\" xmlUrl=\"http://a.example/\"/></body></opml>",
      false);
  EXPECT_TRUE(external.entries.empty());

  const M3uPlaylist internal = readOpml(
      "<?xml version=\"1.0\"?><!DOCTYPE opml [<!ENTITY x \"expanded\">]>"
      "<opml><body><outline type=\"rss\" title=\"a&x;b\" xmlUrl=\"http://a.example/\"/></body></opml>");
  ASSERT_EQ(internal.entries.size(), 1u);
  // An internal entity does not make the document fail, but its replacement text must not show up
  // in the name.
  EXPECT_EQ(internal.entries[0].name.find("expanded"), std::string::npos);
}
