/*
 * Pins down the rules of M3uPlaylist::parse on texts held in memory, without touching the disk.
 * The helper parseText wraps a string in a stream, runs the parser and returns its result together
 * with the playlist, so a test can also look at what a refused text left behind. Most tests are
 * tables: each row is put into a small playlist and the resulting entries are compared. They cover
 * the header, the tags that open an entry, which location lines count, how names arise, and how
 * locations are filtered and joined to a folder.
 */
#include "internet/playlist/M3uPlaylist.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Serves as the location in the #EXTINF table, where its spoken file name is the expected name if
// the tag yields no usable title.
constexpr const char* kStreamUrl = "http://radio.example/live/stream.mp3";
// What the file-name speller makes of "stream.mp3".
constexpr const char* kStreamUrlName = " stream точка  эм пи три";

struct Parsed {
  bool ok = false;
  M3uPlaylist playlist;
};

// The preset name goes in before the parse, because the parser treats a playlist that already has
// a name differently from an unnamed one.
Parsed parseText(const std::string& text, const char* baseFolder = nullptr, int acceptMode = eM3uAcceptAll,
                 const std::string& presetName = "")
{
  Parsed parsed;
  parsed.playlist.name = presetName;
  std::istringstream stream(text);
  parsed.ok = M3uPlaylist::parse(parsed.playlist, stream, 0, baseFolder, acceptMode);
  return parsed;
}

// Keeps the order of the entries, so comparing the result with a list checks the reading order as
// well.
std::vector<std::string> urlsOf(const M3uPlaylist& playlist)
{
  std::vector<std::string> urls;
  for (const M3uRecord& entry : playlist.entries) urls.push_back(entry.url);
  return urls;
}

}  // namespace

TEST(M3uParse, RefusesTextsThatAreNoExtendedM3u)
{
  // The tag must be the very first bytes: a byte order mark or even one blank line ahead of it is
  // enough for a refusal, and type then stays empty.
  const char* refused[] = {
      "",
      "\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,Radio\nhttp://radio.example/a\n",
      "#EXTINF:-1,Radio\nhttp://radio.example/a\n",
      "\n#EXTM3U\n",
      "[playlist]\nFile1=http://radio.example/a\n",
  };
  for (const char* text : refused) {
    SCOPED_TRACE(text);
    const Parsed parsed = parseText(text);
    EXPECT_FALSE(parsed.ok);
    EXPECT_EQ(parsed.playlist.type, "");
    EXPECT_TRUE(parsed.playlist.entries.empty());
  }

  // The header alone is a valid, empty playlist, even without a line end after it.
  const Parsed bare = parseText("#EXTM3U");
  EXPECT_TRUE(bare.ok);
  EXPECT_EQ(bare.playlist.type, "m3u");
  EXPECT_TRUE(bare.playlist.entries.empty());
}

TEST(M3uParse, ReadsTheExtinfTag)
{
  struct Case {
    const char* tagLine;
    // False when the duration is not a plain number; the tag is then ignored and its location line
    // makes no entry either.
    bool kept;
    float duration;
    const char* name;
    const char* alternateName;
  };
  // A comma inside quotes does not start the title, so group-title="Music, Pop" leaves "R1 - Live"
  // whole. tvg-name always fills alternateName and stands in for a missing title; its key is
  // matched by letter case. A title with '=' in it or with a quote at its start is not taken, and
  // the name then comes from the URL, whereas quotes later in the title are kept.
  const Case cases[] = {
      {"#EXTINF:-1,Radio One - Live", true, -1, "Radio One - Live", ""},
      {"#EXTINF:123, Artist - Song title  ", true, 123, "Artist - Song title", ""},
      {"#EXTINF:312.5,Lecture", true, 312.5f, "Lecture", ""},
      {"#EXTINF:-1", true, -1, kStreamUrlName, ""},
      {"#EXTINF:0,", true, 0, kStreamUrlName, ""},
      {"#EXTINF:-1 tvg-name=\"Radio One FM\" tvg-logo=\"http://x.invalid/l.png\" group-title=\"News\"", true, -1,
       "Radio One FM", "Radio One FM"},
      {"#EXTINF:-1 tvg-id=\"\" tvg-name=\"Radio One FM\" group-title=\"Music, Pop\",R1 - Live", true, -1, "R1 - Live",
       "Radio One FM"},
      {"#EXTINF:-1 tvg-id=\"\" tvg-logo=\"\",Moscow FM", true, -1, "Moscow FM", ""},
      {"#EXTINF:-1 TVG-NAME=\"Not the key\",Title", true, -1, "Title", ""},
      {"#EXTINF:-1,Artist=Song", true, -1, kStreamUrlName, ""},
      {"#EXTINF:-1,\"Quoted\" title", true, -1, kStreamUrlName, ""},
      {"#EXTINF:10,He said \"hi\"", true, 10, "He said \"hi\"", ""},
      {"#EXTINF:abc,Title", false, 0, "", ""},
      {"#EXTINF:,Title", false, 0, "", ""},
      {"#EXTINF:12abc,Title", false, 0, "", ""},
      {"#EXTINF:nan,Title", false, 0, "", ""},
      {"#EXTINF:-1=2,Title", false, 0, "", ""},
      {"#EXTINF:\"-1\",Title", false, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tagLine);
    const Parsed parsed = parseText(std::string("#EXTM3U\n") + c.tagLine + "\n" + kStreamUrl + "\n");
    ASSERT_TRUE(parsed.ok);
    if (!c.kept) {
      EXPECT_TRUE(parsed.playlist.entries.empty());
      continue;
    }
    ASSERT_EQ(parsed.playlist.entries.size(), 1u);
    const M3uRecord& entry = parsed.playlist.entries[0];
    // The type is "stream" even for a known length such as 123; the duration does not influence it
    // here.
    EXPECT_EQ(entry.type, "stream");
    // Exact comparison works because -1, 0, 10, 123 and 312.5 have exact float values.
    EXPECT_EQ(entry.duration, c.duration);
    EXPECT_EQ(entry.name, c.name);
    EXPECT_EQ(entry.alternateName, c.alternateName);
    EXPECT_EQ(entry.url, kStreamUrl);
    EXPECT_EQ(entry.local, 0);
    EXPECT_EQ(entry.index, -1);
    EXPECT_EQ(entry.author, "");
  }
}

TEST(M3uParse, ReadsAnHlsVariantListAndTakesItsTitle)
{
  // The comma inside the quoted CODECS value must not split the attribute list, or the title after
  // it would be lost.
  const Parsed parsed = parseText(
      "#EXTM3U\n"
      "#EXT-X-VERSION:3\n"
      "#EXT-X-STREAM-INF:PROGRAM-ID=1,BANDWIDTH=1280000,RESOLUTION=1280x720,CODECS=\"avc1.4d401f,mp4a.40.2\","
      "title=\"Main channel\"\n"
      "low/index.m3u8\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=2560000\n"
      "https://cdn.example/hi/index.m3u8\n");
  ASSERT_TRUE(parsed.ok);
  // The title attribute of a variant names the whole playlist; the variant itself is still named
  // after its URL, as low.name shows.
  EXPECT_EQ(parsed.playlist.name, "Main channel");
  ASSERT_EQ(parsed.playlist.entries.size(), 2u);
  const M3uRecord& low = parsed.playlist.entries[0];
  EXPECT_EQ(low.type, "hls");
  EXPECT_EQ(low.duration, -1);
  // Without a base folder a relative location is left as written and is marked local.
  EXPECT_EQ(low.url, "low/index.m3u8");
  EXPECT_EQ(low.local, 1);
  EXPECT_EQ(low.name, " index точка  эм три ю восемь");
  const M3uRecord& high = parsed.playlist.entries[1];
  EXPECT_EQ(high.type, "hls");
  EXPECT_EQ(high.url, "https://cdn.example/hi/index.m3u8");
  EXPECT_EQ(high.local, 0);
}

TEST(M3uParse, SkipsCommentsAndBlankLinesButDropsAGroupWithTwoLocations)
{
  // Tags, comments and blank lines between #EXTINF and its location do not end the group, and a
  // line of spaces is no second location. "Twice" has two locations, so neither is kept, and "No
  // location" ends at the next #EXTINF without harming "Last".
  const Parsed parsed = parseText(
      "#EXTM3U\n"
      "\n"
      "#EXTINF:-1,First\n"
      "#EXTGRP:News\n"
      "#EXT-X-BYTERANGE:1000@0\n"
      "# a comment\n"
      "\n"
      "  http://radio.example/first  \n"
      "   \n"
      "#EXTINF:-1,Twice\n"
      "http://radio.example/one\n"
      "http://radio.example/two\n"
      "#EXTINF:-1,No location\n"
      "#EXTGRP:News\n"
      "#EXTINF:-1,Last\n"
      "http://radio.example/last\n");
  ASSERT_TRUE(parsed.ok);
  ASSERT_EQ(parsed.playlist.entries.size(), 2u);
  EXPECT_EQ(parsed.playlist.entries[0].name, "First");
  EXPECT_EQ(parsed.playlist.entries[0].url, "http://radio.example/first");
  EXPECT_EQ(parsed.playlist.entries[1].name, "Last");
}

TEST(M3uParse, LocationsBeforeTheFirstTagAreNoEntries)
{
  // #EXTGRP does not open a group: the location after it is ignored just like the one directly
  // below the header.
  const Parsed parsed = parseText(
      "#EXTM3U\n"
      "http://radio.example/untagged\n"
      "#EXTGRP:News\n"
      "http://radio.example/untagged-too\n"
      "#EXTINF:-1,Tagged\n"
      "http://radio.example/tagged\n");
  ASSERT_TRUE(parsed.ok);
  EXPECT_EQ(urlsOf(parsed.playlist), std::vector<std::string>{"http://radio.example/tagged"});
}

TEST(M3uParse, MakesNamesFromTheUrl)
{
  struct Case {
    const char* url;
    const char* name;
  };
  // The name is spelled from what follows the last slash or colon, so "icecast:news.mp3" gives
  // "news" and a URL ending in a slash gives an empty name. The underscore, digits, dot and
  // extension are turned into Russian words.
  const Case cases[] = {
      {"http://radio.example/live/stream.mp3", kStreamUrlName},
      {"http://radio.example/live/", ""},
      {"icecast:news.mp3", " news точка  эм пи три"},
      {"Глава_1.mp3", " Глава подчёркивание один точка  эм пи три"},
      {"Книги/Глава 2.m3u", " Глава  два точка  эм три ю"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const Parsed parsed = parseText(std::string("#EXTM3U\n#EXTINF:-1\n") + c.url + "\n");
    ASSERT_EQ(parsed.playlist.entries.size(), 1u);
    EXPECT_EQ(parsed.playlist.entries[0].name, c.name);
  }
}

TEST(M3uParse, TheAcceptModeChoosesLocalOrNetworkEntries)
{
  // Only http and https count as network, in any letter case. The rtsp location is therefore
  // handled as a local one.
  const std::string text =
      "#EXTM3U\n"
      "#EXTINF:10,Local\n"
      "Part 1.mp3\n"
      "#EXTINF:-1,Plain\n"
      "http://radio.example/a\n"
      "#EXTINF:-1,Secure\n"
      "HTTPS://radio.example/b\n"
      "#EXTINF:-1,Other scheme\n"
      "rtsp://radio.example/c\n";
  struct Case {
    int mode;
    std::vector<std::string> urls;
  };
  const Case cases[] = {
      {eM3uAcceptLocal, {"Part 1.mp3", "rtsp://radio.example/c"}},
      {eM3uAcceptNetwork, {"http://radio.example/a", "HTTPS://radio.example/b"}},
      {eM3uAcceptAll, {"Part 1.mp3", "http://radio.example/a", "HTTPS://radio.example/b", "rtsp://radio.example/c"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    const Parsed parsed = parseText(text, nullptr, c.mode);
    ASSERT_TRUE(parsed.ok);
    EXPECT_EQ(urlsOf(parsed.playlist), c.urls);
  }

  const Parsed all = parseText(text);
  std::vector<int> localFlags;
  for (const M3uRecord& entry : all.playlist.entries) localFlags.push_back(entry.local);
  // The flags follow the text's order: Part 1.mp3 and the rtsp entry are local, the http and HTTPS
  // entries are not.
  EXPECT_EQ(localFlags, (std::vector<int>{1, 0, 0, 1}));
}

TEST(M3uParse, APlaylistLineNamesOnlyAnUnnamedPlaylist)
{
  // The second #PLAYLIST line stands between a tag and its location. It finds the name already set
  // and changes nothing, and it must not break up the group around it.
  const std::string text =
      "#EXTM3U\n"
      "#PLAYLIST:Morning radio\n"
      "#EXTINF:-1,Radio\n"
      "#PLAYLIST:Second title\n"
      "http://radio.example/a\n";
  const Parsed unnamed = parseText(text);
  EXPECT_EQ(unnamed.playlist.name, "Morning radio");
  EXPECT_EQ(unnamed.playlist.entries.size(), 1u);

  // A name given before the parse wins over both #PLAYLIST lines.
  const Parsed named = parseText(text, nullptr, eM3uAcceptAll, " radio точка  эм три ю");
  EXPECT_EQ(named.playlist.name, " radio точка  эм три ю");
  EXPECT_EQ(named.playlist.entries.size(), 1u);
}

TEST(M3uParse, JoinsRelativeLocationsToTheBaseFolderAndKeepsThemInside)
{
  struct Case {
    const char* folder;
    const char* line;
    const char* url;  // null: the entry is skipped
  };
  // A backslash is added only if the folder does not already end in a slash or backslash. A ".."
  // that is a whole path component is refused, even in "CD1/..", which would not leave the folder,
  // while "..intro.mp3" and "...mp3" are ordinary names. Rooted paths and drive letters are
  // refused too. Network URLs skip both the join and these checks, and so does each location when
  // the folder is null or empty.
  const Case cases[] = {
      {"/Internal Card/Books/Book", "01.mp3", "/Internal Card/Books/Book\\01.mp3"},
      {"/Internal Card/Books/Book/", "01.mp3", "/Internal Card/Books/Book/01.mp3"},
      {"\\Internal Card\\Books\\Book\\", "CD1\\01.mp3", "\\Internal Card\\Books\\Book\\CD1\\01.mp3"},
      {"/Internal Card/Books/Book", "CD1/01.mp3", "/Internal Card/Books/Book\\CD1/01.mp3"},
      {"/Internal Card/Books/Book", "..intro.mp3", "/Internal Card/Books/Book\\..intro.mp3"},
      {"/Internal Card/Books/Book", "CD1/...mp3", "/Internal Card/Books/Book\\CD1/...mp3"},
      {"/Internal Card/Books/Book", "../Other/01.mp3", nullptr},
      {"/Internal Card/Books/Book", "CD1\\..\\..\\x.mp3", nullptr},
      {"/Internal Card/Books/Book", "CD1/..", nullptr},
      {"/Internal Card/Books/Book", "/etc/passwd", nullptr},
      {"/Internal Card/Books/Book", "\\Internal Card\\x.mp3", nullptr},
      {"/Internal Card/Books/Book", "C:\\x.mp3", nullptr},
      {"/Internal Card/Books/Book", "d:x.mp3", nullptr},
      {"/Internal Card/Books/Book", "http://radio.example/a/../b.mp3", "http://radio.example/a/../b.mp3"},
      {"/Internal Card/Books/Book", "Https://radio.example/c.mp3", "Https://radio.example/c.mp3"},
      {nullptr, "../x.mp3", "../x.mp3"},
      {"", "/x.mp3", "/x.mp3"},
  };
  for (const Case& c : cases) {
    // The folder may be null, and a std::string must not be built from a null pointer.
    SCOPED_TRACE(std::string(c.folder == nullptr ? "(none)" : c.folder) + " + " + c.line);
    const Parsed parsed =
        parseText(std::string("#EXTM3U\n#EXTINF:5,Part\n") + c.line + "\n#EXTINF:6,Next\nnext.mp3\n", c.folder);
    ASSERT_TRUE(parsed.ok);
    ASSERT_FALSE(parsed.playlist.entries.empty());
    EXPECT_EQ(parsed.playlist.entries.back().name, "Next") << "a skipped entry does not stop the reading";
    if (c.url == nullptr) {
      // Just the "Next" entry is left.
      EXPECT_EQ(parsed.playlist.entries.size(), 1u);
      continue;
    }
    ASSERT_EQ(parsed.playlist.entries.size(), 2u);
    EXPECT_EQ(parsed.playlist.entries[0].url, c.url);
  }
}
