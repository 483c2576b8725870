// The M3U8 media-playlist parser: what a live playlist gives the HLS reader, and the bodies it
// refuses (nothing is trimmed, so a carriage return after the header refuses the body).
#include "streaming/DownloadAndPlay/m3u8_playlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace {

const std::string kBase = "http://radio.example/live";

// The label becomes the end of the generated test's name, so it must be unique within the suite
// and hold only characters googletest allows in a name.
struct sRefusedCase {
  const char* label;
  const char* body;
};

class cM3u8RefusedTest : public ::testing::TestWithParam<sRefusedCase> {};

TEST_P(cM3u8RefusedTest, IsRefused)
{
  HlsMediaPlaylist playlist;
  EXPECT_FALSE(HlsParseMediaPlaylist(GetParam().body, kBase, playlist));
}

// Each body carries one defect, so a refusal can be put down to it. The header must be the whole
// first line, and finding it further down does not help. A numeric tag without digits refuses the
// whole playlist instead of leaving the field at its default; the bare header alone is accepted in
// WithoutTagsKeepsTheDefaults, so the missing segments in the last three bodies are not the
// reason.
INSTANTIATE_TEST_SUITE_P(
    Bodies, cM3u8RefusedTest,
    ::testing::Values(sRefusedCase{"Empty", ""}, sRefusedCase{"CarriageReturnAfterHeader", "#EXTM3U\r\nseg1.ts\n"},
                      sRefusedCase{"OtherFirstLine", "#EXTINF:10,\n#EXTM3U\nseg1.ts\n"},
                      sRefusedCase{"LeadingBlankLine", "\n#EXTM3U\nseg1.ts\n"},
                      sRefusedCase{"VersionWithoutDigits", "#EXTM3U\n#EXT-X-VERSION:three\nseg1.ts\n"},
                      sRefusedCase{"EmptyMediaSequence", "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:\n"},
                      sRefusedCase{"TargetDurationWithoutDigits", "#EXTM3U\n#EXT-X-TARGETDURATION:x\n"},
                      sRefusedCase{"DiscontinuityWithoutDigits", "#EXTM3U\n#EXT-X-DISCONTINUITY-SEQUENCE:-\n"}),
    [](const ::testing::TestParamInfo<sRefusedCase>& info) { return std::string(info.param.label); });

TEST(M3u8PlaylistTest, ReadsTheTagsAndJoinsBareNamesToTheBase)
{
  const char* body =
      "#EXTM3U\n"
      "#EXT-X-VERSION:3\n"
      "#EXT-X-TARGETDURATION:6\n"
      "#EXT-X-MEDIA-SEQUENCE:1041\n"
      "#EXT-X-DISCONTINUITY-SEQUENCE:3\n"
      "#EXT-X-ALLOW-CACHE:NO\n"
      "# a comment\n"
      "\n"
      "#EXTINF:6.000,\n"
      "seg9.ts\n"
      "#EXTINF:6.000,\n"
      "HTTP://cdn.example/seg10.ts\n"
      "#EXT-X-PROGRAM-DATE-TIME:2026-01-01T00:00:00Z\n"
      "https://cdn.example/a/seg11.aac\n";
  HlsMediaPlaylist playlist;
  ASSERT_TRUE(HlsParseMediaPlaylist(body, kBase, playlist));
  EXPECT_EQ(playlist.version, 3);
  EXPECT_EQ(playlist.targetDuration, 6);
  EXPECT_EQ(playlist.mediaSequence, 1041u);
  EXPECT_EQ(playlist.discontinuitySequence, 3);
  EXPECT_EQ(playlist.segmentUrls, (std::vector<std::string>{"http://radio.example/live/seg9.ts",
                                                              "HTTP://cdn.example/seg10.ts",
                                                              "https://cdn.example/a/seg11.aac"}));
}

// Media sequence numbers run up to 2^64-1; a negative one or one beyond 64 bits is refused.
TEST(M3u8PlaylistTest, MediaSequenceIsAnUnsigned64BitNumber)
{
  // An empty sequence means the body must be refused. 4294967301 is 2^32 + 5 and would read as 5
  // if cut to 32 bits; 18446744073709551616 is 2^64 and must not wrap to 0. A leading space is
  // accepted, but a minus sign is refused even in -0, whose value would fit.
  const struct {
    const char* text;
    std::optional<uint64_t> sequence;
  } cases[] = {
      {"0", 0u},
      {"2147483648", 2147483648u},
      {"3000000000", 3000000000u},
      {"4294967301", 4294967301u},
      {" 18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-5", std::nullopt},
      {"-0", std::nullopt},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.text);
    HlsMediaPlaylist playlist;
    const bool parsed =
        HlsParseMediaPlaylist(std::string("#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:") + entry.text + "\na.ts\n", kBase, playlist);
    // A mismatch ends the test here, which also keeps the dereference below from reaching an empty
    // optional.
    ASSERT_EQ(parsed, entry.sequence.has_value());
    if (parsed) {
      EXPECT_EQ(playlist.mediaSequence, *entry.sequence);
    }
  }
}

TEST(M3u8PlaylistTest, WithoutTagsKeepsTheDefaults)
{
  HlsMediaPlaylist playlist;
  // Values left over from an earlier parse: the parser must reset the object it is given, or
  // version 9 and the old segment would survive a body that mentions neither.
  playlist.version = 9;
  playlist.segmentUrls = {"old"};
  ASSERT_TRUE(HlsParseMediaPlaylist("#EXTM3U", kBase, playlist));
  EXPECT_EQ(playlist.version, 0);
  EXPECT_EQ(playlist.mediaSequence, 0u);
  EXPECT_EQ(playlist.discontinuitySequence, 0);
  // An absent target duration reads as -1, unlike the other numbers, whose default is 0.
  EXPECT_EQ(playlist.targetDuration, -1);
  EXPECT_TRUE(playlist.segmentUrls.empty());
}

TEST(M3u8PlaylistTest, EndListEndsParsingAndMarksThePlaylistWhole)
{
  HlsMediaPlaylist playlist;
  // The malformed version tag after the end marker would refuse the body if it were read, so
  // success shows that parsing stopped there, and b.ts must be missing from the list.
  ASSERT_TRUE(HlsParseMediaPlaylist("#EXTM3U\na.ts\n#EXT-X-ENDLIST\nb.ts\n#EXT-X-VERSION:x\n", kBase, playlist));
  EXPECT_EQ(playlist.segmentUrls, std::vector<std::string>{"http://radio.example/live/a.ts"});
  EXPECT_TRUE(playlist.endList);
  // The same object is parsed again, so endList has to fall back to false by itself.
  ASSERT_TRUE(HlsParseMediaPlaylist("#EXTM3U\na.ts\n", kBase, playlist));
  EXPECT_FALSE(playlist.endList);
}

// A path on the playlist's host, or a host of its scheme: joined to the base they would name
// a path below the playlist's folder.
TEST(M3u8PlaylistTest, SegmentPathsFromTheHostsRoot)
{
  HlsMediaPlaylist playlist;
  // One leading slash keeps the base's scheme and host but drops /live; two keep the scheme alone.
  ASSERT_TRUE(HlsParseMediaPlaylist("#EXTM3U\n/hls/seg1.ts\n//cdn.example/a/seg2.ts\nseg3.ts\n", kBase, playlist));
  EXPECT_EQ(playlist.segmentUrls,
            (std::vector<std::string>{"http://radio.example/hls/seg1.ts", "http://cdn.example/a/seg2.ts",
                                      "http://radio.example/live/seg3.ts"}));
}

TEST(M3u8PlaylistTest, ReferencesResolveAgainstThePlaylistsAddress)
{
  // The address has a file name and a query. Both go when a reference is resolved: lo/index.m3u8
  // lands in /live/ and the token is not carried over.
  const std::string master = "https://radio.example/live/master.m3u8?token=abc";
  // An empty expected string means the reference cannot be used, as with schemes other than http
  // and https. Dot segments are folded, so ../other climbs out of /live, and a reference keeps its
  // own query but loses its fragment.
  const struct {
    const char* reference;
    const char* expected;
  } cases[] = {
      {"lo/index.m3u8", "https://radio.example/live/lo/index.m3u8"},
      {"chunklist_w123.m3u8", "https://radio.example/live/chunklist_w123.m3u8"},
      {"../other/index.m3u8", "https://radio.example/other/index.m3u8"},
      {"./a/../b.m3u8", "https://radio.example/live/b.m3u8"},
      {"/abs/index.m3u8", "https://radio.example/abs/index.m3u8"},
      {"//cdn.example/x.m3u8", "https://cdn.example/x.m3u8"},
      {"http://other.example/y.m3u8", "http://other.example/y.m3u8"},
      {"v.m3u8?session=1#part", "https://radio.example/live/v.m3u8?session=1"},
      {"rtmp://other.example/live", ""},
      {"file:///etc/passwd", ""},
  };
  for (const auto& entry : cases) {
    SCOPED_TRACE(entry.reference);
    EXPECT_EQ(HlsResolveUrl(master, entry.reference), entry.expected);
  }
  EXPECT_EQ(HlsResolveUrl("/External Card/Radio/master.M3U8", "lo/index.m3u8"), "") << "a card path is no base";
}

TEST(M3u8PlaylistTest, MasterPlaylistsListTheirVariantsResolved)
{
  // AVERAGE-BANDWIDTH stands before BANDWIDTH in the first tag, so a plain text search would pick
  // 50000 instead of 128000. The second address follows a blank line and a comment, which must not
  // break its tie to the tag. The third tag has no bandwidth and reads as 0. The last address has
  // no tag of its own, so three variants are expected, not four.
  const char* body =
      "#EXTM3U\n"
      "#EXT-X-VERSION:3\n"
      "#EXT-X-STREAM-INF:AVERAGE-BANDWIDTH=50000,BANDWIDTH=128000,CODECS=\"mp4a.40.2\"\n"
      "hi/index.m3u8\n"
      "#EXT-X-STREAM-INF:CODECS=\"mp4a.40.5\",BANDWIDTH=64000\n"
      "\n"
      "# a comment between tag and address\n"
      "/lo/index.m3u8\n"
      "#EXT-X-STREAM-INF:PROGRAM-ID=1\n"
      "https://cdn.example/any.m3u8\n"
      "orphan.m3u8\n";
  std::vector<HlsVariant> variants;
  ASSERT_TRUE(HlsParseMasterPlaylist(body, "http://radio.example/live/master.m3u8", variants));
  ASSERT_EQ(variants.size(), 3u);
  EXPECT_EQ(variants[0].url, "http://radio.example/live/hi/index.m3u8");
  EXPECT_EQ(variants[0].bandwidth, 128000u);
  EXPECT_EQ(variants[1].url, "http://radio.example/lo/index.m3u8");
  EXPECT_EQ(variants[1].bandwidth, 64000u);
  EXPECT_EQ(variants[2].url, "https://cdn.example/any.m3u8");
  EXPECT_EQ(variants[2].bandwidth, 0u);

  // Read from the card, only the absolute variant is left.
  ASSERT_TRUE(HlsParseMasterPlaylist(body, "/External Card/master.M3U8", variants));
  // The vector still held three variants, so a count of one also shows that the parser replaces
  // the list and does not append to it.
  ASSERT_EQ(variants.size(), 1u);
  EXPECT_EQ(variants[0].url, "https://cdn.example/any.m3u8");

  // A media playlist and a refused body are no masters.
  EXPECT_FALSE(HlsParseMasterPlaylist("#EXTM3U\n#EXTINF:1,\nseg1.ts\n", kBase, variants));
  EXPECT_FALSE(HlsParseMasterPlaylist("#EXTM3U\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\nlo.m3u8\r\n", kBase, variants));
  // The variant left by the card case must be gone: a refused parse does not leave old entries
  // behind.
  EXPECT_TRUE(variants.empty());
}

TEST(M3u8PlaylistTest, NothingIsTrimmedFromSegmentLines)
{
  HlsMediaPlaylist playlist;
  // A carriage return refuses the body only on the header line. On a segment line it stays in the
  // address, as does the leading space.
  ASSERT_TRUE(HlsParseMediaPlaylist("#EXTM3U\n seg1.ts\nseg2.ts\r\n", kBase, playlist));
  EXPECT_EQ(playlist.segmentUrls, (std::vector<std::string>{"http://radio.example/live/ seg1.ts",
                                                              "http://radio.example/live/seg2.ts\r"}));
}

}  // namespace
