/*
 * Checks the box parser and the audio config parser against bytes made by box_builder. Apart from
 * the first test and the audio config table, the tests pass those bytes through feed, which plays
 * the driver: it asks the box how much it needs next, hands over exactly that and repeats until
 * the box is done, has failed or the bytes run out. Parsed fields are then read through
 * ContentsAs, after a null check that stops the test. The first test calls Parse by hand to see
 * the states between pieces, and the audio config table calls its parser directly.
 */
#include "platform/dash2hls/box.h"
#include "platform/dash2hls/box_contents.h"
#include "platform/dash2hls/tests/box_builder.h"

#include <gtest/gtest.h>

#include <string>

using namespace box_builder;
using dash2hls::Box;
using dash2hls::fourcc;

namespace {

// Hands the box its size, type and body as a driver does, each piece whole; stops at the first
// refused piece or when the bytes run out.
Box feed(const Bytes& bytes, uint64_t position = 100)
{
  Box box(position);
  size_t offset = 0;
  while (!box.Done() && !box.Failed()) {
    const size_t need = box.BytesNeeded();
    // A need of 0 would never move the offset and so loop forever. When the bytes run out, the box
    // comes back neither done nor failed, so a truncated input is not mistaken for a refused one.
    if (need == 0 || offset + need > bytes.size()) break;
    if (box.Parse(bytes.data() + offset, need) != need) break;
    offset += need;
  }
  return box;
}

TEST(Dash2hlsBox, TakesSizeTypeAndBodyInOnePieceEach)
{
  // An 8-byte header and 12 body bytes give the size of 20 expected below. The bytes are built
  // first because the local variable declared next hides the builder function of the same name.
  const Bytes bytes = box("free", Bytes(12, 0xEE));
  Box box(1000);
  EXPECT_EQ(box.BytesNeeded(), 4u);
  EXPECT_EQ(box.Parse(bytes.data(), 3), 0u) << "a piece of another length is refused";
  // A piece of the wrong length is not an error of the box: it keeps its state, and the same four
  // bytes are accepted on the next call.
  EXPECT_FALSE(box.Failed());
  ASSERT_EQ(box.Parse(bytes.data(), 4), 4u);
  EXPECT_EQ(box.Size(), 20u);
  EXPECT_FALSE(box.HasType());
  ASSERT_EQ(box.BytesNeeded(), 4u);
  ASSERT_EQ(box.Parse(bytes.data() + 4, 4), 4u);
  EXPECT_EQ(box.Type(), fourcc("free"));
  ASSERT_EQ(box.BytesNeeded(), 12u);
  ASSERT_EQ(box.Parse(bytes.data() + 8, 12), 12u);
  EXPECT_TRUE(box.Done());
  EXPECT_EQ(box.BytesNeeded(), 0u);
  EXPECT_EQ(box.Parse(bytes.data(), 0), 0u);
  EXPECT_EQ(box.Position(), 1000u);
  // The body starts after the 4-byte size and the 4-byte type: 1000 + 8.
  EXPECT_EQ(box.BodyPosition(), 1008u);
  EXPECT_EQ(box.Contents(), nullptr) << "an unparsed type has no contents";
}

TEST(Dash2hlsBox, EmptyBodyIsDoneAfterTheType)
{
  // The declared size is 8, so no body piece is ever asked for, yet the contents must still be
  // created once the type is known.
  const Box empty = feed(box("mdat", {}));
  ASSERT_TRUE(empty.Done());
  const auto* mdat = empty.ContentsAs<dash2hls::MdatContents>();
  ASSERT_NE(mdat, nullptr);
  EXPECT_EQ(mdat->payloadLength, 0u);
  EXPECT_EQ(mdat->payload, nullptr);
}

TEST(Dash2hlsBox, CopiesShareTheirContents)
{
  const Bytes bytes = mvhd(0, 1000, 5);
  const Box original = feed(bytes);
  const Box copy = original;
  // The same pointer, not merely equal fields: copying a box does not duplicate what was parsed.
  EXPECT_EQ(copy.Contents(), original.Contents());
}

struct MalformedCase {
  const char* name;
  Bytes bytes;
};

TEST(Dash2hlsBox, MalformedSizesFail)
{
  // The size field counts the 8-byte header too, so 9 more than the bound declares a body of
  // kMaxBoxBody + 1, the smallest one that is too large.
  const uint32_t overBound = dash2hls::kMaxBoxBody + 9;
  // Several cases sit just past a limit. The cut version 1 sidx has 24 body bytes, enough for
  // version 0 but short of the 32 that 64-bit times need. The trun with flags 0x000300 needs 8
  // bytes per sample, so its 16 bytes hold two of the three declared. The trun with flags 0 has no
  // per-sample bytes, so only a limit on the count itself can refuse it. In the last esds, the
  // outer length of 5 is used up by the decoder config's tag and length, leaving nothing for the
  // 13 bytes it announces.
  const MalformedCase cases[] = {
    {"size 0 (to the end of the file)", boxWithSize(0, "free", {})},
    {"size 1 (64-bit size follows)", boxWithSize(1, "mdat", Writer().u64(16))},
    {"size below the header", boxWithSize(7, "free", {})},
    {"body above the bound", boxWithSize(overBound, "mdat", {})},
    {"sidx below its fixed part", box("sidx", Bytes(23, 0))},
    {"sidx version 1 cut before the count", box("sidx", Writer().fullBox(1, 0).u32(1).u32(1000).u64(0).u32(0))},
    {"sidx count beyond the box", box("sidx", Writer().fullBox(0, 0).u32(1).u32(1000).u32(0).u32(0).u16(0).u16(2)
                                                .u32(100).u32(1000).u32(0))},
    {"mvhd version 1 cut", box("mvhd", Writer().fullBox(1, 0).u64(0).u64(0).u32(1000))},
    {"mdhd below its fixed part", box("mdhd", Bytes(19, 0))},
    {"trun count beyond the box", box("trun", Writer().fullBox(0, 0x000300).u32(3).u32(1).u32(2).u32(1).u32(2))},
    {"trun count of a huge run", box("trun", Writer().fullBox(0, 0x000200).u32(0xFFFFFFFF).u32(7))},
    {"trun declaring more samples than any fragment", box("trun", Writer().fullBox(0, 0).u32(0x7FFFFFFF))},
    {"trun data offset missing", box("trun", Writer().fullBox(0, 0x000001).u32(0))},
    {"tfhd announcing absent fields", box("tfhd", Writer().fullBox(0, 0x000019).u32(1).u64(0))},
    {"stsd count beyond the box", box("stsd", Writer().fullBox(0, 0).u32(2).raw(box("free", {})))},
    {"esds descriptor beyond the box", box("esds", Writer().fullBox(0, 0).u8(3).u8(40).u16(1).u8(0))},
    {"esds decoder config beyond its descriptor",
     box("esds", Writer().fullBox(0, 0).u8(3).u8(5).u16(1).u8(0).u8(4).u8(13))},
    {"tenc cut", box("tenc", Writer().fullBox(0, 0).u32(0).zeros(8))},
    {"mp4a below its fixed part", box("mp4a", Bytes(27, 0))},
    {"avc1 below its fixed part", box("avc1", Bytes(77, 0))},
  };
  for (const MalformedCase& c : cases) {
    // The oversized mdat supplies only its header, so it must fail before a body is requested;
    // otherwise feed would just run out of bytes and Failed would stay false.
    const Box box = feed(c.bytes);
    EXPECT_TRUE(box.Failed()) << c.name;
    EXPECT_EQ(box.Contents(), nullptr) << c.name;
    // A failed box asks for nothing more, which lets a driver that follows BytesNeeded stop.
    EXPECT_EQ(box.BytesNeeded(), 0u) << c.name;
  }
}

TEST(Dash2hlsBox, MovieAndMediaHeaders)
{
  for (uint8_t version : {0, 1}) {
    // Version 1 stores the duration in 64 bits. The value 0x100000000 needs 33, so a parser that
    // kept only the low half would report 0.
    const Box movie = feed(mvhd(version, 600, version ? 0x100000000ull : 12000));
    const auto* mvhdContents = movie.ContentsAs<dash2hls::MvhdContents>();
    ASSERT_NE(mvhdContents, nullptr);
    EXPECT_EQ(mvhdContents->header.version, version);
    EXPECT_EQ(mvhdContents->timescale, 600u);
    EXPECT_EQ(mvhdContents->duration, version ? 0x100000000ull : 12000u);
    EXPECT_EQ(mvhdContents->modificationTime, 2u);

    const Box media = feed(mdhd(version, 44100, 882000, 0x15C7));
    const auto* mdhdContents = media.ContentsAs<dash2hls::MdhdContents>();
    ASSERT_NE(mdhdContents, nullptr);
    EXPECT_EQ(mdhdContents->timescale, 44100u);
    EXPECT_EQ(mdhdContents->duration, 882000u);
    // The language is compared as the packed 16-bit number, not as letters.
    EXPECT_EQ(mdhdContents->language, 0x15C7u);
  }
  const Box handlerBox = feed(hdlr("soun"));
  const auto* handler = handlerBox.ContentsAs<dash2hls::HdlrContents>();
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(handler->handlerType, fourcc("soun"));
  const Box typeBox = feed(ftyp());
  const auto* type = typeBox.ContentsAs<dash2hls::FtypContents>();
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->majorBrand, fourcc("dash"));
  // The brands must keep their order in the box, and the major brand is not added to them.
  EXPECT_EQ(type->compatibleBrands, (std::vector<uint32_t>{fourcc("iso6"), fourcc("mp41")}));
}

TEST(Dash2hlsBox, SegmentIndexReferences)
{
  for (uint8_t version : {0, 1}) {
    // The references differ in size and the last also in duration, so an entry read at a wrong
    // offset shows up in the checks of the second and third.
    const Box box = feed(sidx(version, 44100, 32, {{4000, 44032}, {3900, 44032}, {120, 1024}}));
    const auto* index = box.ContentsAs<dash2hls::SidxContents>();
    ASSERT_NE(index, nullptr) << int(version);
    EXPECT_EQ(index->timescale, 44100u);
    EXPECT_EQ(index->firstOffset, 32u);
    ASSERT_EQ(index->references.size(), 3u);
    EXPECT_EQ(index->references[1].referencedSize, 3900u);
    EXPECT_EQ(index->references[1].subsegmentDuration, 44032u);
    EXPECT_FALSE(index->references[1].referenceType);
    EXPECT_TRUE(index->references[2].startsWithSap);
    EXPECT_EQ(index->references[2].sapType, 1u);
  }
}

TEST(Dash2hlsBox, TrackRunSamples)
{
  // Flags 0x000B05: data offset, first-sample flags, duration, size and composition offset.
  const Box signedRun = feed(box("trun", Writer().fullBox(1, 0x000B05).u32(2).u32(0xFFFFFFF0).u32(0x02000000)
                                           .u32(1024).u32(371).u32(0xFFFFFC00)
                                           .u32(1000).u32(9).u32(0)));
  const auto* run = signedRun.ContentsAs<dash2hls::TrunContents>();
  ASSERT_NE(run, nullptr);
  // The offset is signed: 0xFFFFFFF0 is 16 below zero, which lets sample data start before the
  // base position.
  EXPECT_EQ(run->dataOffset, -16);
  EXPECT_EQ(run->firstSampleFlags, 0x02000000u);
  ASSERT_EQ(run->samples.size(), 2u);
  EXPECT_EQ(run->samples[0].duration, 1024u);
  EXPECT_EQ(run->samples[0].size, 371u);
  // Version 1 makes composition offsets signed, so 0xFFFFFC00 reads as -1024.
  EXPECT_EQ(run->samples[0].compositionTimeOffset, -1024);
  EXPECT_EQ(run->samples[1].duration, 1000u);
  EXPECT_EQ(run->samples[1].size, 9u);
  EXPECT_TRUE(run->hasDuration());
  EXPECT_TRUE(run->hasSize());

  // No per-sample field: the count stays as declared, no sample is made up.
  const Box bare = feed(box("trun", Writer().fullBox(0, 0x000001).u32(500).u32(64)));
  const auto* bareRun = bare.ContentsAs<dash2hls::TrunContents>();
  ASSERT_NE(bareRun, nullptr);
  EXPECT_EQ(bareRun->declaredSampleCount, 500u);
  EXPECT_TRUE(bareRun->samples.empty());
  EXPECT_FALSE(bareRun->hasSize());

  // Bits 0x08, 0x10 and 0x20 announce the default duration, size and flags, in that order after
  // the track id. Bit 0x020000 adds no field, so a parser that skipped bytes for it would misread
  // the rest.
  const Box headerBox = feed(box("tfhd", Writer().fullBox(0, 0x020038).u32(1).u32(1024).u32(300).u32(7)));
  const auto* header = headerBox.ContentsAs<dash2hls::TfhdContents>();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->defaultSampleDuration, 1024u);
  EXPECT_EQ(header->defaultSampleSize, 300u);
  EXPECT_EQ(header->defaultSampleFlags, 7u);
  // This time needs 33 bits, so it shows that version 1 is read as a 64-bit value.
  const Box decodeTimeBox = feed(box("tfdt", Writer().fullBox(1, 0).u64(0x123456789ull)));
  const auto* decodeTime = decodeTimeBox.ContentsAs<dash2hls::TfdtContents>();
  ASSERT_NE(decodeTime, nullptr);
  EXPECT_EQ(decodeTime->baseMediaDecodeTime, 0x123456789ull);
}

TEST(Dash2hlsBox, MediaDataPointsIntoTheHandedBytes)
{
  // The bytes stay in a named variable because the payload points into them; a temporary would be
  // gone once feed returned.
  const Bytes bytes = box("mdat", Bytes{1, 2, 3, 4, 5});
  Box media = feed(bytes, 5000);
  const auto* mdat = media.ContentsAs<dash2hls::MdatContents>();
  ASSERT_NE(mdat, nullptr);
  EXPECT_EQ(mdat->payload, bytes.data() + 8);
  EXPECT_EQ(mdat->payloadLength, 5u);
  EXPECT_EQ(mdat->payloadPosition, 5008u);
  // The contents object fetched earlier stays valid and loses only its pointer. Length and file
  // position remain, so the payload can still be located after the buffer is gone.
  media.ReleaseBorrowed();
  EXPECT_EQ(mdat->payload, nullptr);
  EXPECT_EQ(mdat->payloadLength, 5u);
}

TEST(Dash2hlsBox, ElementaryStreamDescriptor)
{
  for (bool longSizes : {false, true}) {
    // Both settings of longSizes must give the same fields. The config bytes 0x12 0x10 split into
    // 00010, 0100 and 0010: object type 2, frequency index 4 and 2 channels, as checked below.
    const Box box = feed(esds(Bytes{0x12, 0x10}, longSizes));
    const auto* es = box.ContentsAs<dash2hls::EsdsContents>();
    ASSERT_NE(es, nullptr);
    EXPECT_TRUE(es->hasDecoderConfig);
    EXPECT_EQ(es->objectTypeIndication, 0x40u);
    EXPECT_EQ(es->streamType, 5u);
    EXPECT_EQ(es->maxBitrate, 128000u);
    EXPECT_EQ(es->avgBitrate, 96000u);
    EXPECT_EQ(es->decoderSpecificInfo, (Bytes{0x12, 0x10}));
    ASSERT_TRUE(es->audioConfig.valid);
    EXPECT_EQ(es->audioConfig.audioObjectType, 2u);
    EXPECT_EQ(es->audioConfig.samplingFrequencyIndex, 4u);
    EXPECT_EQ(es->audioConfig.channelConfiguration, 2u);
  }
  // A descriptor without decoder config is read, with nothing to say of the audio.
  const Box bareBox = feed(box("esds", Writer().fullBox(0, 0).u8(3).u8(3).u16(1).u8(0)));
  const auto* bare = bareBox.ContentsAs<dash2hls::EsdsContents>();
  ASSERT_NE(bare, nullptr);
  EXPECT_FALSE(bare->hasDecoderConfig);
  EXPECT_FALSE(bare->audioConfig.valid);
}

TEST(Dash2hlsBox, SampleEntriesWithoutChildParser)
{
  // feed creates the box with a position alone, so no child factory is set. The fixed fields must
  // still be read, and esds() gives null although the entry's bytes contain such a box.
  const Box audio = feed(audioEntry("mp4a", 1, 48000, esds(Bytes{0x11, 0x88})));
  const auto* entry = audio.ContentsAs<dash2hls::AudioSampleEntryContents>();
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->channelCount, 1u);
  EXPECT_EQ(entry->sampleRate, 48000u);
  EXPECT_EQ(entry->dataReferenceIndex, 1u);
  EXPECT_EQ(entry->Children(), nullptr) << "no factory: the children are skipped";
  EXPECT_EQ(entry->esds(), nullptr);

  const Box video = feed(visualEntry("encv", 640, 360, avcC()));
  const auto* visual = video.ContentsAs<dash2hls::VisualSampleEntryContents>();
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->width, 640u);
  EXPECT_EQ(visual->height, 360u);

  const Box configBox = feed(avcC());
  const auto* config = configBox.ContentsAs<dash2hls::AvccContents>();
  ASSERT_NE(config, nullptr);
  EXPECT_EQ(config->profileIndication, 0x64u);
  // The box stores this length minus one in two bits, so 4 comes from a stored 3.
  EXPECT_EQ(config->lengthSize, 4u);

  const Box encryptionBox = feed(tenc(8));
  const auto* encryption = encryptionBox.ContentsAs<dash2hls::TencContents>();
  ASSERT_NE(encryption, nullptr);
  EXPECT_EQ(encryption->defaultIsProtected, 1u);
  EXPECT_EQ(encryption->defaultPerSampleIvSize, 8u);
  // The last of the 16 key id bytes shows that the id was read to its end.
  EXPECT_EQ(encryption->defaultKid[15], 0xAFu);
}

// One input with its expected fields. When valid is false, the fields after it are placeholders
// and are not compared.
struct AscCase {
  Bytes bytes;
  bool valid;
  uint8_t objectType;
  uint8_t frequencyIndex;
  uint32_t frequency;
  uint8_t channels;
  bool sbr;
  uint8_t adtsIndex;
};

TEST(Dash2hlsAudioSpecificConfig, ReadsObjectTypeFrequencyAndChannels)
{
  // Fields are packed without byte alignment. For SBR, 0x2B 0x92 0x08 starts with type 5, index 7,
  // 2 channels, extension index 4 and inner type 2; the inner type and the base 22050 Hz are what
  // is reported. Index 15 means a 24-bit frequency follows: 48000 still maps to ADTS index 3,
  // while 16001 matches no table entry and gives 15. Type 31 is an escape: six more bits holding 1
  // make 32 + 1 = 33.
  const AscCase cases[] = {
    {{0x12, 0x10}, true, 2, 4, 44100, 2, false, 4},                   // AAC LC 44.1 kHz stereo
    {{0x11, 0x88}, true, 2, 3, 48000, 1, false, 3},                   // AAC LC 48 kHz mono
    {{0x13, 0x88}, true, 2, 7, 22050, 1, false, 7},                   // AAC LC 22.05 kHz mono
    {{0x2B, 0x92, 0x08, 0x00}, true, 2, 7, 22050, 2, true, 7},        // HE-AAC: SBR to 44.1 kHz
    {{0x17, 0x80, 0x5D, 0xC0, 0x10}, true, 2, 15, 48000, 2, false, 3}, // explicit 48000 Hz
    {{0x17, 0x80, 0x1F, 0x40, 0x90}, true, 2, 15, 16001, 2, false, 15}, // explicit, no ADTS index
    {{0xF8, 0x20, 0x80}, true, 33, 0, 96000, 4, false, 0},            // escaped object type
    {{0x16, 0x90}, false, 0, 0, 0, 0, false, 0},                      // reserved index 13
    {{0x12}, false, 0, 0, 0, 0, false, 0},                            // cut before the channels
    {{}, false, 0, 0, 0, 0, false, 0},
  };
  for (const AscCase& c : cases) {
    // A fresh config for each case keeps values from an earlier one from hiding a field the parser
    // left unset.
    dash2hls::AudioSpecificConfig config;
    const bool parsed = dash2hls::parseAudioSpecificConfig(c.bytes.data(), c.bytes.size(), config);
    const std::string name = ::testing::PrintToString(c.bytes);
    EXPECT_EQ(parsed, c.valid) << name;
    EXPECT_EQ(config.valid, c.valid) << name;
    if (!c.valid) continue;
    EXPECT_EQ(config.audioObjectType, c.objectType) << name;
    EXPECT_EQ(config.samplingFrequencyIndex, c.frequencyIndex) << name;
    EXPECT_EQ(config.samplingFrequency, c.frequency) << name;
    EXPECT_EQ(config.channelConfiguration, c.channels) << name;
    EXPECT_EQ(config.sbr, c.sbr) << name;
    EXPECT_EQ(config.adtsFrequencyIndex(), c.adtsIndex) << name;
  }
}

}  // namespace
