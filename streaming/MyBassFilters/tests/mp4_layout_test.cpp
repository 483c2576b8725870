// The kind of MP4 told from the first top-level boxes: plain files (the movie with its sample
// table before or after the media data) against fragmented ones (a segment index, fragments,
// fragment defaults in the movie), and what decides nothing; then the MP4 filter passing a
// plain file through unchanged while the media data is not yet downloaded.
#include "streaming/MyBassFilters/mp4_layout.h"

#include "streaming/MyBassFilters/MyBassFilteIsobmff.h"
#include "streaming/MyBassFilters/MyBassFilterNull.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string layoutBe32(uint32_t value)
{
  return {char(value >> 24), char(value >> 16), char(value >> 8), char(value)};
}

std::string layoutBox(const char* type, const std::string& payload)
{
  return layoutBe32(uint32_t(payload.size() + 8)) + type + payload;
}

// A full box: version and flags, then the payload.
std::string layoutFullBox(const char* type, const std::string& payload)
{
  return layoutBox(type, layoutBe32(0) + payload);
}

// A movie with one track whose sample-size box lists `samples` samples; fragment defaults
// ("mvex" with a "trex") when asked.
std::string layoutMovie(uint32_t samples, bool fragmentDefaults)
{
  std::string sizes = layoutBe32(0) + layoutBe32(samples);
  for (uint32_t k = 0; k < samples; ++k) sizes += layoutBe32(100 + k);
  const std::string table = layoutBox("stbl", layoutFullBox("stsz", sizes) + layoutFullBox("stco", layoutBe32(0)));
  const std::string track = layoutBox("trak", layoutBox("mdia", layoutBox("minf", table)));
  const std::string header = layoutFullBox("mvhd", std::string(96, '\0'));
  const std::string defaults = fragmentDefaults ? layoutBox("mvex", layoutFullBox("trex", std::string(20, '\0'))) : "";
  return layoutBox("moov", header + track + defaults);
}

const std::string kLayoutFileType = layoutBox("ftyp", "M4A " + layoutBe32(0) + "isomM4A ");
const std::string kLayoutMedia = layoutBox("mdat", std::string(400, 'a'));

eMp4Layout probedLayoutOf(const std::string& bytes)
{
  isobmff::MemorySource source(bytes.data(), bytes.size());
  return probeMp4Layout(source);
}

TEST(Mp4Layout, TellsPlainFromFragmentedFilesByTheirFirstBoxes)
{
  std::string manyFree = kLayoutFileType;
  for (int k = 0; k < 16; ++k) manyFree += layoutBox("free", "");
  struct sCase {
    const char* name;
    std::string bytes;
    eMp4Layout layout;
  };
  const sCase cases[] = {
      {"the movie first", kLayoutFileType + layoutMovie(3, false) + kLayoutMedia, eMp4LayoutPlain},
      {"the movie last", kLayoutFileType + kLayoutMedia + layoutMovie(3, false), eMp4LayoutPlain},
      {"the movie last, cut before it", kLayoutFileType + kLayoutMedia, eMp4LayoutPlain},
      {"free boxes before the movie", kLayoutFileType + layoutBox("free", "xx") + layoutBox("skip", "") + layoutMovie(1, false) + kLayoutMedia,
       eMp4LayoutPlain},
      {"media data with a 64-bit size", kLayoutFileType + layoutBe32(1) + "mdat" + layoutBe32(0) + layoutBe32(16 + 4) + "abcd" + layoutMovie(2, false),
       eMp4LayoutPlain},
      {"an empty movie with fragment defaults", kLayoutFileType + layoutMovie(0, true) + layoutBox("moof", "") + kLayoutMedia,
       eMp4LayoutFragmented},
      {"samples and fragment defaults", kLayoutFileType + layoutMovie(3, true) + layoutBox("moof", ""), eMp4LayoutFragmented},
      {"a segment index after an empty movie", kLayoutFileType + layoutMovie(0, false) + layoutFullBox("sidx", std::string(24, '\0')),
       eMp4LayoutFragmented},
      {"a segment type, then a fragment", layoutBox("styp", "msdh") + layoutBox("moof", ""), eMp4LayoutFragmented},
      {"an empty movie, then media data", kLayoutFileType + layoutMovie(0, false) + kLayoutMedia, eMp4LayoutUnknown},
      {"a movie box whose child overruns it", kLayoutFileType + layoutBe32(16) + "moov" + layoutBe32(40) + "trak", eMp4LayoutUnknown},
      {"a box of size 0", kLayoutFileType + layoutBe32(0) + "free", eMp4LayoutUnknown},
      {"a box below its header's size", kLayoutFileType + layoutBe32(4) + "free" + kLayoutMedia, eMp4LayoutUnknown},
      {"too many boxes before anything decides", manyFree + kLayoutMedia, eMp4LayoutUnknown},
      {"not an MP4", "ID3\x04 and then an MP3", eMp4LayoutUnknown},
      {"a first box no MP4 begins with", layoutBox("abcd", "") + kLayoutFileType + layoutMovie(3, false),
       eMp4LayoutUnknown},
      {"a box beyond the end of the file", kLayoutFileType + layoutBe32(4000) + "free" + kLayoutMedia,
       eMp4LayoutUnknown},
      {"nothing", "", eMp4LayoutUnknown},
  };
  for (const sCase& c : cases) {
    EXPECT_EQ(probedLayoutOf(c.bytes), c.layout) << c.name;
  }
  EXPECT_STREQ(mp4LayoutName(eMp4LayoutPlain), "plain");
}

// The filter decides as soon as the head is there: a movie at the end is not waited for, and
// the bytes reach the reader unchanged, with the source's length, and no output of its own.
TEST(Mp4Layout, TheFilterPassesAPlainFileThroughBeforeItsMediaDataArrives)
{
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME/TMP");
  cMemoryFilter source;
  MyBassFilteIsobmff mp4;
  MyBassFilterNull null;
  mp4.set_parent(&source);
  mp4.set_output_file(L"/Internal Card/RUNTIME/TMP/plain.aac");
  null.set_parent(&mp4);
  const std::string file = kLayoutFileType + kLayoutMedia + layoutMovie(3, false);
  source.set_source_length(file.size());
  // The head and the media data's header only.
  source.append(file.data(), kLayoutFileType.size() + 8);
  ASSERT_EQ(null.open_downloader(), eStateOpened);
  EXPECT_TRUE(mp4.passes_through());
  // The worker ends once it has decided; a busy host may not have run its last steps yet.
  EXPECT_EQ(mp4.self_wait_downloader(10000), eStateSucceeded);
  source.append(file.data() + kLayoutFileType.size() + 8, file.size() - kLayoutFileType.size() - 8);
  source.finish();
  EXPECT_EQ(null.length_provider(), file.size());
  std::string read;
  char buffer[64];
  int64_t got;
  while ((got = null.read_provider(buffer, sizeof buffer, 0)) > 0) read.append(buffer, size_t(got));
  EXPECT_EQ(read, file);
  ASSERT_TRUE(null.seek_provider(kLayoutFileType.size()));
  ASSERT_EQ(null.read_provider(buffer, 8, 0), 8);
  EXPECT_EQ(std::string(buffer + 4, 4), "mdat");
  uint64_t position = 0;
  EXPECT_TRUE(null.tellg_provider(&position));
  EXPECT_EQ(position, kLayoutFileType.size() + 8);
  EXPECT_EQ(mp4.index_count(), 0u);
  // The chain's output is the download itself.
  EXPECT_TRUE(null.output_file().empty());
  null.close_downloader();
}

}  // namespace
