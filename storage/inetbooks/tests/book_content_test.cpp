/*
 * Checks how an internet book's playlist text becomes numbered fragments, a GUID and per-fragment
 * download progress, and how GUIDs and links become file names on the card. The parsers are called
 * without a storage object, so no database is involved. parseBookContentHttp reads the playlist
 * alone, while parseBookContentHttp2 also takes a comma list of downloaded sizes. Both return the
 * number of fragments, or -1 for a refused playlist, and hand the rest back through a fragment
 * list and a GUID string that several tests fill with stale values first.
 */
#include "storage/inetbooks/dbInternetBookStorage.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A fragment as "number link size downloaded".
std::vector<std::string> described(const std::vector<InetBookFragment>& fragments)
{
  // Flattening to strings lets whole lists be compared at once and makes a mismatch readable. The
  // book id and duration are left out and checked apart.
  std::vector<std::string> out;
  for (const InetBookFragment& f : fragments)
    out.push_back(std::to_string(f.number) + " " + f.link + " " + std::to_string(f.size) + " " +
                  std::to_string(f.downloaded));
  return out;
}

using Lines = std::vector<std::string>;

// The link ends at the first '#', and the tail behind it may carry a size or a GUID. The key must
// follow the '#' directly and in the right case, so "#SIZE=3" and "#x size=4" both leave the size
// at 0. A line with nothing before its '#' yields no fragment and uses up no number.
TEST(BookContent, PlaylistLinesBecomeNumberedFragments)
{
  struct Case {
    const char* name;
    std::string text;
    int count;
    Lines fragments;
    std::string guid;
  };
  // Braces and hyphens are dropped but the letter case is kept, so "89ab-CDEF" comes out as
  // "89abCDEF".
  const std::string guidLine = "#GUID={01234567-89ab-CDEF-0123-456789ABCDEF}";
  // Sizes must fit 32 bits: 4294967295 is kept, 4294967296 reads as 0, and the link survives
  // either way. The zero-byte text passes its length of 21 (10 + 1 + 10) because a string built
  // from the bare literal would stop at the zero.
  const Case cases[] = {
      {"size tail", "http://h/1.mp3#size=1000\n", 1, {"1 http://h/1.mp3 1000 0"}, ""},
      {"link alone", "http://h/1.mp3", 1, {"1 http://h/1.mp3 0 0"}, ""},
      {"guid line", guidLine + "\nhttp://h/1.mp3\n", 1, {"1 http://h/1.mp3 0 0"},
       "0123456789abCDEF0123456789ABCDEF"},
      {"guid group one digit short", "#GUID={01234567-89ab-CDEF-0123-456789ABCDE}\nhttp://h/1\n",
       1, {"1 http://h/1 0 0"}, ""},
      {"guid first group one digit short", "#GUID={0123456-89ab-CDEF-0123-456789ABCDEF}\nh\n", 1,
       {"1 h 0 0"}, ""},
      {"guid behind a link", "http://h/1#GUID={01234567-89ab-CDEF-0123-456789ABCDEF}", 1,
       {"1 http://h/1 0 0"}, "0123456789abCDEF0123456789ABCDEF"},
      {"crlf ends", "http://h/1#size=5\r\nhttp://h/2#size=6\r\n", 2,
       {"1 http://h/1 5 0", "2 http://h/2 6 0"}, ""},
      {"tabs anywhere", "\thttp://h/\t1#si\tze=7\t\n", 1, {"1 http://h/1 7 0"}, ""},
      {"empty and blank lines", "\n\r\n\t\nhttp://h/1\n\n\nhttp://h/2\n", 2,
       {"1 http://h/1 0 0", "2 http://h/2 0 0"}, ""},
      {"zero byte ends a line", std::string("http://h/1\0http://h/2", 21), 2,
       {"1 http://h/1 0 0", "2 http://h/2 0 0"}, ""},
      {"comment lines only", "#EXTM3U\n#size=100\n" + guidLine + "\n", 0, {},
       "0123456789abCDEF0123456789ABCDEF"},
      {"size not a number", "http://h/1#size=abc\nhttp://h/2#SIZE=3\nhttp://h/3#x size=4\n", 3,
       {"1 http://h/1 0 0", "2 http://h/2 0 0", "3 http://h/3 0 0"}, ""},
      {"size beyond 32 bits", "http://h/1#size=4294967296\nhttp://h/2#size=4294967295\n", 2,
       {"1 http://h/1 0 0", "2 http://h/2 4294967295 0"}, ""},
      {"text after the size", "http://h/1#size=12;dur=3", 1, {"1 http://h/1 12 0"}, ""},
      {"second hash belongs to the tail", "http://h/1#size=9#size=8", 1, {"1 http://h/1 9 0"},
       ""},
      {"empty text", "", 0, {}, ""},
  };
  for (const Case& c : cases) {
    // The leftover fragment and the stale guid catch a parser that appends to the list or leaves
    // the guid alone when the text has none.
    std::vector<InetBookFragment> fragments(1);
    std::string guid = "stale";
    EXPECT_EQ(dbInternetBookStorage::parseBookContentHttp(7, c.text, fragments, guid), c.count)
        << c.name;
    EXPECT_EQ(described(fragments), c.fragments) << c.name;
    EXPECT_EQ(guid, c.guid) << c.name;
    for (const InetBookFragment& f : fragments) {
      EXPECT_EQ(f.bookId, 7u) << c.name;
      EXPECT_EQ(f.duration, 0u) << c.name;
    }
  }
}

// A UTF-16 mark in either byte order or a UTF-8 mark refuses the playlist, although the lines
// behind it would parse. The output is emptied too, so a caller sees no old fragments next to the
// -1.
TEST(BookContent, UnicodePlaylistsAreRefusedWhole)
{
  cLogCapture log;
  for (const std::string bom : {"\xFF\xFE", "\xFE\xFF", "\xEF\xBB\xBF"}) {
    std::vector<InetBookFragment> fragments(2);
    std::string guid = "stale";
    EXPECT_EQ(dbInternetBookStorage::parseBookContentHttp(
                  1, bom + "http://h/1#size=1\n#GUID={01234567-89ab-CDEF-0123-456789ABCDEF}",
                  fragments, guid),
              -1);
    EXPECT_TRUE(fragments.empty());
    EXPECT_EQ(guid, "");
    std::string info = "5,";
    EXPECT_EQ(dbInternetBookStorage::parseBookContentHttp2(1, bom + "http://h/1", info, fragments,
                                                           guid),
              -1);
  }
  // Three marks with two calls each make six messages. parseBookContentHttp2 is logged under the
  // name of parseBookContentHttp as well.
  EXPECT_EQ(log.count("Function dbInternetBookStorage::parseBookContentHttp failed, found "
                      "unicode playlist"),
            6u);
  // Only a mark at the very start is one.
  std::vector<InetBookFragment> fragments;
  std::string guid;
  EXPECT_EQ(dbInternetBookStorage::parseBookContentHttp(1, "http://h/\xEF\xBB\xBF", fragments, guid),
            1);
}

// Progress is applied to the whole playlist or not at all: two numbers for three fragments leave
// all three at 0. The return value stays the fragment count in both cases, so it does not tell
// whether the progress was used.
TEST(BookContent, DownloadInfoFillsFragmentsOnlyWhenEveryOneHasANumber)
{
  const std::string two = "http://h/1\nhttp://h/2\n";
  const std::string three = two + "http://h/3\n";
  struct Case {
    std::string playlist;
    std::string info;
    // Its size doubles as the expected number of fragments.
    std::vector<uint32_t> downloaded;
  };
  const Case cases[] = {
      {two, "100,200,", {100, 200}},
      {three, "100,200,", {0, 0, 0}},
      {two, "100,200", {100, 200}},
      {two, "100,200,300,", {0, 0}},
      {two, "", {0, 0}},
      {two, "100,x,200,", {0, 0}},
      {two, "100;200,300", {100, 300}},  // reading goes on after the next comma
      {two, "4294967295,0,", {4294967295u, 0}},
      {two, "4294967296,1,", {0, 0}},
      {two, "-1,2,", {0, 0}},
      {three, "0,0,0,", {0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<InetBookFragment> fragments;
    std::string guid;
    ASSERT_EQ(dbInternetBookStorage::parseBookContentHttp2(3, c.playlist, c.info, fragments, guid),
              static_cast<int>(c.downloaded.size()))
        << c.info;
    std::vector<uint32_t> downloaded;
    for (const InetBookFragment& f : fragments) downloaded.push_back(f.downloaded);
    EXPECT_EQ(downloaded, c.downloaded) << c.info;
  }
  // With no fragments to fill, the old entries still go and the result is 0, not the -1 of a
  // refusal.
  std::vector<InetBookFragment> fragments(3);
  std::string guid;
  EXPECT_EQ(dbInternetBookStorage::parseBookContentHttp2(3, "#only a comment", "5,", fragments, guid),
            0);
  EXPECT_TRUE(fragments.empty());
}

TEST(BookContent, GuidHexPrintsFourLittleEndianWords)
{
  // Bytes F0 F1 F2 F3 form the first word, which prints as F3F2F1F0; the other three words are
  // swapped the same way.
  std::array<uint8_t, 16> digest{};
  for (size_t i = 0; i < digest.size(); ++i) digest[i] = static_cast<uint8_t>(0xF0 + i);
  EXPECT_EQ(guid_hex(digest), "F3F2F1F0F7F6F5F4FBFAF9F8FFFEFDFC");
  digest.fill(0);
  // A small word keeps its leading zeros, so the text stays 32 digits long.
  digest[0] = 0x0a;
  EXPECT_EQ(guid_hex(digest), "0000000A000000000000000000000000");
}

// Exactly 32 hex digits of either case pass. The check covers characters as well as length: a
// slash among 32 characters is refused, and an invalid GUID gives an empty path instead of one
// outside the title folder.
TEST(BookContent, OnlyThirtyTwoHexDigitsNameATitleFile)
{
  struct Case {
    std::string guid;
    bool valid;
  };
  const Case cases[] = {
      {"0123456789ABCDEF0123456789abcdef", true},
      {"0123456789ABCDEF0123456789abcde", false},
      {"0123456789ABCDEF0123456789abcdef0", false},
      {"0123456789ABCDEF0123456789abcdeg", false},
      {"../../../../../../../etc/passwd..", false},
      {"0123456789ABCDEF/123456789abcdef", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(inet_book_guid_valid(c.guid), c.valid) << c.guid;
    EXPECT_EQ(inet_book_title_path(c.guid),
              c.valid ? "/Internal Card/RUNTIME/CACHE_AUDIO_TITLES/" + c.guid + ".mp3" : "")
        << c.guid;
  }
  // The cache name is the lower-case MD5 of the link, here the well-known digest of "abc".
  EXPECT_EQ(inet_book_cache_path("abc"),
            "/Internal Card/RUNTIME/CACHE3/900150983cd24fb0d6963f7d28e17f72.cache");
}

}  // namespace
