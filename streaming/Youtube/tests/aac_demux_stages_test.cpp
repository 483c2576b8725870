// The demultiplexer's parsing stages fed as the transfer delivers bytes: ffmpeg's fragmented
// M4A files in any block sizes give ffmpeg's own ADTS frames, and hand-made files cover the
// audio configurations and the content that cannot be played.
#include "streaming/Youtube/cAacDemuxStages.h"

#include "platform/dash2hls/tests/box_builder.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace box_builder;

namespace {

using Frames = std::vector<Bytes>;

// The ADTS frames of a stream, split by their length fields; empty when a header is broken.
Frames splitAdts(const Bytes& adts) {
  Frames frames;
  size_t at = 0;
  while (at < adts.size()) {
    if (adts.size() - at < 7 || adts[at] != 0xFF || (adts[at + 1] & 0xF6) != 0xF0) return {};
    size_t length = ((adts[at + 3] & 3u) << 11) | (adts[at + 4] << 3) | (adts[at + 5] >> 5);
    if (length < 7 || at + length > adts.size()) return {};
    frames.emplace_back(adts.begin() + static_cast<ptrdiff_t>(at), adts.begin() + static_cast<ptrdiff_t>(at + length));
    at += length;
  }
  return frames;
}

struct sStagesRun {
  int result = 0;  // -1 when a stage refused the content, else 0
  Bytes adts;
  std::vector<AacFrameIndexEntry> index;
  sAdtsConfig config;
  cAacDemuxStages::eStage stage = cAacDemuxStages::eStageIndex;
  std::string errors;  // the error lines, one per line
};

// Drives the stages as the demultiplexer's write function does, block by block, and drains at
// the end of the input.
sStagesRun runStages(const Bytes& input, const std::vector<size_t>& blocks) {
  sStagesRun run;
  cAacDemuxStages stages([&run](int level, const char* text) {
    if (level == 1) run.errors += std::string(text) + "\n";
  });
  std::vector<uint8_t> out;
  std::vector<AacFrameIndexEntry> entries;
  size_t at = 0, block = 0;
  while (at < input.size()) {
    size_t length = std::min(blocks[block++ % blocks.size()], input.size() - at);
    EXPECT_TRUE(stages.append(input.data() + at, length));
    at += length;
    if (stages.stage() == cAacDemuxStages::eStageIndex) {
      int indexed = stages.parseIndex();
      if (indexed < 0) {
        run.result = -1;
        break;
      }
      if (indexed == 0) continue;
    }
    int extracted;
    while ((extracted = stages.extractFragment(run.adts.size(), out, entries)) == 1) {
      run.adts.insert(run.adts.end(), out.begin(), out.end());
      run.index.insert(run.index.end(), entries.begin(), entries.end());
      stages.dropFragment();
    }
    if (extracted < 0) {
      run.result = -1;
      break;
    }
  }
  run.config = stages.config();
  run.stage = stages.stage();
  return run;
}

std::vector<size_t> randomBlocks(unsigned seed) {
  std::mt19937 random(seed);
  std::vector<size_t> blocks;
  for (int i = 0; i < 200; ++i) blocks.push_back(1 + random() % 20000);
  return blocks;
}

struct sM4aCase {
  const char* name;
  int rate;
  int channels;
  eM4aLayout layout;
};

class cAacDemuxStagesFfmpegTest : public ::testing::TestWithParam<sM4aCase> {};

TEST_P(cAacDemuxStagesFfmpegTest, AnyBlockSizesGiveFfmpegsAdtsFrames) {
  const sM4aCase& param = GetParam();
  cTempDeviceRoot root;
  std::string m4a = root.hostPath("/source.m4a"), adts = root.hostPath("/copy.aac");
  ASSERT_TRUE(makeFragmentedM4a(m4a, 12, param.rate, param.channels, param.layout));
  ASSERT_TRUE(makeAdtsCopy(m4a, adts));
  Bytes source = readHostFile(m4a);
  Frames expected = splitAdts(readHostFile(adts));
  ASSERT_GT(expected.size(), 400u);

  const std::vector<std::pair<const char*, std::vector<size_t>>> feeds = {
      {"whole", {source.size()}}, {"bytewise", {1}}, {"random", randomBlocks(7)}, {"curl-sized", {16384}}};
  for (const auto& [feedName, blocks] : feeds) {
    sStagesRun run = runStages(source, blocks);
    EXPECT_EQ(run.result, 0) << feedName;
    EXPECT_EQ(run.stage, cAacDemuxStages::eStageFrames) << feedName;
    Frames frames = splitAdts(run.adts);
    ASSERT_EQ(frames.size(), expected.size()) << feedName;
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_EQ(frames[i], expected[i]) << feedName << " frame " << i;
    // The index holds every frame's start, in file order.
    ASSERT_EQ(run.index.size(), frames.size()) << feedName;
    size_t offset = 0;
    for (size_t i = 0; i < frames.size(); ++i) {
      ASSERT_EQ(run.index[i].offset, offset) << feedName << " frame " << i;
      // ffmpeg's last frame is cut to the end of the tone.
      if (i + 1 < frames.size()) {
        EXPECT_EQ(run.index[i].duration, 1024u) << feedName << " frame " << i;
      }
      offset += frames[i].size();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, cAacDemuxStagesFfmpegTest,
                         ::testing::Values(sM4aCase{"StereoGlobalIndex", 44100, 2, eM4aGlobalIndex},
                                           sM4aCase{"Mono48kGlobalIndex", 48000, 1, eM4aGlobalIndex},
                                           sM4aCase{"StereoIndexPerSegment", 44100, 2, eM4aIndexPerSegment}),
                         [](const auto& info) { return std::string(info.param.name); });

// AudioSpecificConfig of AAC LC at a frequency index with a channel configuration.
Bytes ascOf(uint8_t frequencyIndex, uint8_t channels) {
  uint16_t bits = static_cast<uint16_t>((2u << 11) | (frequencyIndex << 7) | (channels << 3));
  return Bytes{static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits & 0xFF)};
}

Bytes audioMoov(const Bytes& entryChildren, uint16_t channels = 1, uint32_t rate = 48000) {
  return moov(1000, rate, audioEntry("mp4a", channels, rate, entryChildren));
}

Bytes file(const Bytes& moovBox, const Bytes& fragments, uint32_t sidxTimescale = 48000) {
  return cat({ftyp(), moovBox, sidx(0, sidxTimescale, 0, {{static_cast<uint32_t>(fragments.size()), 48000}}),
              fragments});
}

TEST(cAacDemuxStagesTest, HeadersFollowTheTracksAudioConfiguration) {
  // Frames of 17, 27 and 37 bytes; the second fragment arrives in the same block as the first.
  Bytes fragments = cat({fragment(1, 0, {10, 20, 30}), fragment(2, 3072, {5})});
  struct sCase {
    const char* name;
    Bytes moov;
    Bytes header17;  // the first frame's header
  };
  const sCase cases[] = {
      {"mono 48 kHz", audioMoov(esds(ascOf(3, 1))), {0xFF, 0xF1, 0x4C, 0x40, 0x02, 0x3F, 0xFC}},
      {"stereo 44.1 kHz", audioMoov(esds(ascOf(4, 2))), {0xFF, 0xF1, 0x50, 0x80, 0x02, 0x3F, 0xFC}},
      {"esds sizes in four bytes", audioMoov(esds(ascOf(3, 1), true)), {0xFF, 0xF1, 0x4C, 0x40, 0x02, 0x3F, 0xFC}},
      // Without a decoder configuration the sample entry's rate and channels stand in.
      {"no esds", audioMoov({}, 2, 32000), {0xFF, 0xF1, 0x54, 0x80, 0x02, 0x3F, 0xFC}},
      // A video configuration passes with index and channels 0.
      {"video", moov(1000, 90000, visualEntry("avc1", 320, 240, avcC()), "vide"),
       {0xFF, 0xF1, 0x40, 0x00, 0x02, 0x3F, 0xFC}},
  };
  for (const sCase& c : cases) {
    sStagesRun run = runStages(file(c.moov, fragments), {1 << 20});
    EXPECT_EQ(run.result, 0) << c.name;
    Frames frames = splitAdts(run.adts);
    ASSERT_EQ(frames.size(), 4u) << c.name;
    EXPECT_EQ(Bytes(frames[0].begin(), frames[0].begin() + 7), c.header17) << c.name;
    EXPECT_EQ(frames[1].size(), 27u) << c.name;
    EXPECT_EQ(frames[2].size(), 37u) << c.name;
    EXPECT_EQ(frames[3].size(), 12u) << c.name;
    // Sample i's bytes are the next ones of the media data (each filled with its index).
    EXPECT_EQ(frames[2][7], 2) << c.name;
    EXPECT_EQ(frames[3][7], 0) << c.name;
    EXPECT_EQ(run.index.size(), 4u) << c.name;
    EXPECT_EQ(run.index[3].offset, 17u + 27u + 37u) << c.name;
  }
}

TEST(cAacDemuxStagesTest, UnplayableContentIsRefused) {
  Bytes good = fragment(1, 0, {10, 20});
  struct sCase {
    const char* name;
    Bytes input;
    const char* error;
  };
  // A moov that lacks its movie header: the trak of a good moov alone.
  Bytes trakOnly = box("moov", box("trak", box("mdia", mdhd(0, 48000, 0))));
  Bytes mfhd = box("mfhd", Writer().fullBox(0, 0).u32(1));
  Bytes tfhd = box("tfhd", Writer().fullBox(0, 0x020000).u32(1));
  Bytes moofWithoutTrun = box("moof", cat({mfhd, box("traf", tfhd)}));
  Bytes moofOfTwo = box("moof", cat({mfhd, box("traf", cat({tfhd, trun({10, 20}, 1024, 0)}))}));
  const Bytes audio = audioMoov(esds(ascOf(3, 1)));
  const Bytes encrypted =
      moov(1000, 48000, audioEntry("enca", 1, 48000, cat({esds(ascOf(3, 1)), sinf("mp4a", tenc(8))})));
  const Bytes noTimescale = box("moov", cat({mvhd(0, 0, 0), box("trak", box("mdia", mdhd(0, 0, 0)))}));
  const sCase cases[] = {
      {"no mvhd", file(trakOnly, good), "No mvhd"},
      {"no timescale", cat({ftyp(), noTimescale, sidx(0, 48000, 0, {{100, 48000}}), good}), "needs a timescale"},
      {"no audio entry", file(moov(1000, 48000, audioEntry("Opus", 2, 48000, {})), good), "Bad Dash Content"},
      {"encrypted", file(encrypted, good), "Encrypted stream"},
      {"segment timescale 0", file(audio, good, 0), "timescale of segment is 0"},
      {"fragment without trun", file(audio, cat({moofWithoutTrun, box("mdat", Bytes(30, 1))})), "trun not found"},
      {"samples beyond the media data", file(audio, cat({moofOfTwo, box("mdat", Bytes(29, 1))})),
       "beyond the 29 bytes of media data"},
      {"sample too long for ADTS", file(audio, fragment(1, 0, {8185})), "does not fit an ADTS frame"},
      {"no segment index within 8 MiB",
       cat({ftyp(), audio, box("free", Bytes(cAacDemuxStages::kIndexSearchLimit, 0))}), "No segment index within"},
      {"garbage", Bytes(cAacDemuxStages::kIndexSearchLimit + 1, 0xA5), "No segment index within"},
  };
  for (const sCase& c : cases) {
    sStagesRun run = runStages(c.input, {65536});
    EXPECT_EQ(run.result, -1) << c.name;
    EXPECT_TRUE(splitAdts(run.adts).empty()) << c.name;
    EXPECT_NE(run.errors.find(c.error), std::string::npos) << c.name << ": " << run.errors;
  }
}

TEST(cAacDemuxStagesTest, WaitsForMoreDataUntilTheIndexAndFragmentsAreComplete) {
  Bytes whole = file(audioMoov(esds(ascOf(3, 1))), fragment(1, 0, {10, 20, 30}));
  size_t sidxEnd = ftyp().size() + audioMoov(esds(ascOf(3, 1))).size() + sidx(0, 48000, 0, {{1, 1}}).size();
  // Everything but the last byte: the index passed, the one fragment still incomplete.
  sStagesRun cut = runStages(Bytes(whole.begin(), whole.end() - 1), {4096});
  EXPECT_EQ(cut.result, 0);
  EXPECT_EQ(cut.stage, cAacDemuxStages::eStageFrames);
  EXPECT_TRUE(cut.adts.empty());
  // Up to just before the end of the index: still in the index stage.
  sStagesRun early = runStages(Bytes(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(sidxEnd - 1)), {1});
  EXPECT_EQ(early.result, 0);
  EXPECT_EQ(early.stage, cAacDemuxStages::eStageIndex);
}

} // namespace
