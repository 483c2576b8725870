/*
 * Checks that a BoxStreamParser builds the same tree of MP4 boxes however the bytes are cut into
 * pieces, and that it refuses malformed sizes. Hand-made streams are fed through feedAllWays,
 * which flattens the resulting trees into Seen records so that they can be compared by value after
 * the parsers are gone. Other tests look directly at the finders, the watched end position, the
 * lifetime of media data pointers and the failed state. The parameterized part repeats the
 * comparison on M4A files made by ffmpeg and holds the parsed sample sizes against the packets
 * ffprobe lists.
 */
#include "streaming/Youtube/BoxStreamParser.h"

#include "platform/dash2hls/tests/box_builder.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <unistd.h>

using namespace box_builder;
using dash2hls::Box;
using dash2hls::fourcc;

namespace {

// Marks an end position that has not been stored yet. The value matters to the parser as well:
// Parse writes the end over this one but leaves another start, such as 77, as it is.
constexpr uint64_t kUnset = std::numeric_limits<uint64_t>::max();

// One box of the tree as the comparison sees it: where it lies, what it is, and the values its
// contents were parsed to that differ between boxes of one type.
struct Seen {
  unsigned depth;
  uint64_t position;
  uint32_t size;
  uint32_t type;
  bool done;
  uint64_t detail;
  // Compares all six members, so two trees are equal when their boxes agree in order, place, state
  // and detail.
  bool operator==(const Seen&) const = default;
};

// googletest finds this by argument-dependent lookup and uses it when a comparison of Seen vectors
// fails. A complete top-level box of type free with 8 bytes at position 0 prints as "0:free@0+8
// 0".
void PrintTo(const Seen& seen, std::ostream* out)
{
  // The type code holds its first character in the highest byte, so the shifts go from 24 down to
  // 0. The closing 0 ends the string for the stream operator.
  const char type[5] = {char(seen.type >> 24), char(seen.type >> 16), char(seen.type >> 8), char(seen.type), 0};
  *out << seen.depth << ":" << type << "@" << seen.position << "+" << seen.size << (seen.done ? "" : "(open)")
       << " " << seen.detail;
}

// Condenses the parsed contents into one number, so that a wrongly gathered body shows up even
// when position and size agree. The first matching contents type decides; box types not handled
// here give 0 and are compared by their frame alone.
uint64_t detailOf(const Box& box)
{
  if (const auto* run = box.ContentsAs<dash2hls::TrunContents>()) {
    // Starting from the count and multiplying by 31 per sample makes the result depend on the
    // order of the samples as well as on their values. Overflow merely wraps, since the type is
    // unsigned.
    uint64_t sum = run->samples.size();
    for (const dash2hls::TrunSample& sample : run->samples) sum = sum * 31 + sample.size + sample.duration;
    return sum;
  }
  if (const auto* index = box.ContentsAs<dash2hls::SidxContents>()) {
    // The same folding as for runs: timescale 1000 with references of 100 and 200 bytes gives
    // (1000 * 31 + 100) * 31 + 200 = 964300, while the reversed order gives 967300.
    uint64_t sum = index->timescale;
    for (const dash2hls::SidxReference& reference : index->references) sum = sum * 31 + reference.referencedSize;
    return sum;
  }
  // The length is compared and the payload pointer left out, because the pointer depends on how
  // the bytes arrived: it is null for a body gathered across calls.
  if (const auto* media = box.ContentsAs<dash2hls::MdatContents>()) return media->payloadLength;
  if (const auto* header = box.ContentsAs<dash2hls::MdhdContents>()) return header->timescale;
  if (const auto* es = box.ContentsAs<dash2hls::EsdsContents>()) {
    // Both values are four-bit fields, so the multiplication by 16 keeps them apart: index 4 with
    // 2 channels gives 66, index 3 with 1 channel gives 49.
    return es->audioConfig.samplingFrequencyIndex * 16u + es->audioConfig.channelConfiguration;
  }
  return 0;
}

// Appends in depth-first order, a container before its children and these before its next sibling.
// The test of the top level relies on positions rising in that order.
void walk(const BoxStreamParser& parser, std::vector<Seen>& out)
{
  for (const Box& box : parser.boxes()) {
    out.push_back({box.Depth(), box.Position(), box.Size(), box.Type(), box.Done(), detailOf(box)});
    // The cast gives null both for a box without children and for a child list of another type;
    // either way the recursion ends here.
    if (const auto* children = dynamic_cast<const BoxStreamParser*>(box.Children())) walk(*children, out);
  }
}

std::vector<Seen> tree(const BoxStreamParser& parser)
{
  std::vector<Seen> out;
  walk(parser, out);
  return out;
}

// Feeds the stream in pieces whose lengths come from `next`; false when a call did not take its
// piece whole.
template <class Next> bool feed(BoxStreamParser& parser, const Bytes& stream, uint32_t watched, uint64_t* end, Next next)
{
  size_t offset = 0;
  while (offset < stream.size()) {
    // The provider must return at least 1. A piece of 0 bytes would make Parse return 0, which
    // equals the piece, and the loop would never advance. The minimum cuts the last piece to what
    // is left of the stream.
    const size_t piece = std::min(next(), stream.size() - offset);
    // Each piece in a buffer of its own, so that nothing can lean on the earlier pieces' memory.
    const Bytes copy(stream.begin() + offset, stream.begin() + offset + piece);
    // The copy dies at the end of this round, so a payload pointer that a box took from it must
    // not be followed after feeding. The tree comparison reads the payload length instead.
    if (parser.Parse(copy.data(), copy.size(), watched, end) != piece) return false;
    offset += piece;
  }
  return true;
}

// Outcome of one way of feeding, held as plain values so that it outlives its parser. The end
// stays kUnset when no watched box came by.
struct Feeding {
  std::string name;
  std::vector<Seen> boxes;
  uint64_t end;
  uint64_t position;
  bool idle;
};

// The stream fed whole, byte by byte and in random pieces of several seeds.
std::vector<Feeding> feedAllWays(const Bytes& stream, uint32_t watched)
{
  std::vector<Feeding> out;
  auto run = [&](const std::string& name, auto next) {
    // A fresh parser and a fresh end for each run, because both carry state from call to call.
    BoxStreamParser parser;
    uint64_t end = kUnset;
    // A non-fatal check, so that the outcome is still recorded and feedAllWays returns an entry
    // for this way even when a piece was refused.
    EXPECT_TRUE(feed(parser, stream, watched, &end, next)) << name;
    out.push_back({name, tree(parser), end, parser.streamPosition(), parser.Idle()});
  };
  // The first run has to be this one: expectSameAllWays takes the front entry as its reference.
  run("whole", [&] { return stream.size(); });
  // Splits each header and each field at every possible place.
  run("bytewise", [] { return size_t(1); });
  for (unsigned seed = 1; seed <= 12; ++seed) {
    // Seeded with the loop counter, so a failure named by its seed can be repeated with the same
    // pieces.
    std::mt19937 random(seed);
    // Mostly small pieces, some that span several boxes.
    run("random seed " + std::to_string(seed), [&random] {
      // Kind 0 gives 1 to 7 bytes, kind 3 gives 1 to 20000, and kinds 1 and 2 give 1 to 300. The
      // added 1 keeps the piece from being empty, which feed depends on.
      const unsigned kind = random() % 4;
      // The conversion to size_t is needed because std::min in feed takes two arguments of one
      // type.
      return size_t(kind == 0 ? 1 + random() % 7 : kind == 3 ? 1 + random() % 20000 : 1 + random() % 300);
    });
  }
  return out;
}

// Every way gives what the whole stream gives; returns the boxes of the whole stream.
std::vector<Seen> expectSameAllWays(const Bytes& stream, uint32_t watched)
{
  const std::vector<Feeding> feedings = feedAllWays(stream, watched);
  const Feeding& whole = feedings.front();
  // The reference itself is checked first; otherwise all ways could agree on a parse that stopped
  // early.
  EXPECT_TRUE(whole.idle);
  EXPECT_EQ(whole.position, stream.size());
  for (const Feeding& feeding : feedings) {
    EXPECT_EQ(feeding.boxes, whole.boxes) << feeding.name;
    EXPECT_EQ(feeding.end, whole.end) << feeding.name;
    EXPECT_EQ(feeding.position, whole.position) << feeding.name;
    EXPECT_EQ(feeding.idle, whole.idle) << feeding.name;
  }
  return whole.boxes;
}

// A small complete file: header boxes, one segment index and three fragments with six samples in
// all. Several tests assert its exact values, so a change here has to be carried over to them.
Bytes handMadeStream()
{
  // The two configuration bytes 0x12 0x10 are 00010 0100 0010 in their leading bits: object type
  // 2, frequency index 4 (44100 Hz) and 2 channels.
  const Bytes entry = audioEntry("mp4a", 2, 44100, esds(Bytes{0x12, 0x10}));
  const Bytes head = cat({ftyp(), moov(1000, 44100, entry)});
  // The start times follow from 1024 ticks per sample: three samples end at 3072, two more at
  // 5120.
  const Bytes fragments = cat({fragment(1, 0, {300, 310, 290}), fragment(2, 3072, {280, 5}), fragment(3, 5120, {7})});
  // Built after the fragments because its single reference states their total size. The duration
  // 6144 is six samples of 1024 ticks.
  const Bytes index = sidx(0, 44100, 0, {{uint32_t(fragments.size()), 6144}});
  return cat({head, index, fragments});
}

TEST(BoxStreamParser, SameBoxesFedWholeBytewiseOrInRandomPieces)
{
  const Bytes stream = handMadeStream();
  const std::vector<Seen> boxes = expectSameAllWays(stream, fourcc("sidx"));
  // Top-level boxes lie end to end; every box is complete; children follow their container.
  uint64_t next = 0;
  size_t topLevel = 0;
  for (const Seen& seen : boxes) {
    EXPECT_TRUE(seen.done);
    // Nested boxes lie inside their container's range, so counting them would break the end-to-end
    // sum.
    if (seen.depth != 0) continue;
    EXPECT_EQ(seen.position, next);
    next = seen.position + seen.size;
    ++topLevel;
  }
  EXPECT_EQ(topLevel, 9u);  // ftyp moov sidx (moof mdat) x 3
  EXPECT_EQ(next, stream.size());

  BoxStreamParser parser;
  uint64_t end = kUnset;
  ASSERT_EQ(parser.Parse(stream.data(), stream.size(), fourcc("sidx"), &end), stream.size());
  const Box* index = parser.FindBox(fourcc("sidx"));
  ASSERT_NE(index, nullptr);
  // The stored end is an absolute stream position, one past the last byte of the index, which is
  // where the first fragment starts here.
  EXPECT_EQ(end, index->Position() + index->Size());
}

TEST(BoxStreamParser, FindersSearchTheTopLevelOrDepthFirst)
{
  const Bytes stream = handMadeStream();
  BoxStreamParser parser;
  ASSERT_EQ(parser.Parse(stream.data(), stream.size()), stream.size());

  EXPECT_NE(parser.FindBox(fourcc("sidx")), nullptr);
  const Box* media = parser.FindBox(fourcc("mdat"));
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(parser.FindBox(fourcc("trun")), nullptr) << "FindBox stays at the top level";
  EXPECT_EQ(parser.FindBox(fourcc("mp4a")), nullptr);

  // The first trun in depth-first order is the first fragment's, before the first mdat.
  const Box* run = parser.FindDeepBox(fourcc("trun"));
  ASSERT_NE(run, nullptr);
  // The depth counts the containers above a box: moof and traf give 2.
  EXPECT_EQ(run->Depth(), 2u);
  EXPECT_LT(run->Position(), media->Position());
  const auto* samples = run->ContentsAs<dash2hls::TrunContents>();
  ASSERT_NE(samples, nullptr);
  ASSERT_EQ(samples->samples.size(), 3u);
  EXPECT_EQ(samples->samples[1].size, 310u);
  // The run's data offset counts from the first byte of its moof, so it must equal the distance
  // from there to the first payload byte of the mdat.
  EXPECT_EQ(samples->dataOffset, int32_t(media->BodyPosition() - parser.FindBox(fourcc("moof"))->Position()));

  const Box* entry = parser.FindDeepBox(fourcc("mp4a"));
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(entry->Depth(), 6u);  // moov trak mdia minf stbl stsd
  const auto* audio = entry->ContentsAs<dash2hls::AudioSampleEntryContents>();
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(audio->esds(), nullptr);
  EXPECT_EQ(audio->esds()->audioConfig.samplingFrequencyIndex, 4u);
  EXPECT_EQ(audio->esds()->audioConfig.channelConfiguration, 2u);
  // Compares addresses: the search through the whole tree and the one among the entry's direct
  // children must reach the same box object.
  EXPECT_EQ(parser.FindDeepBox(fourcc("esds")), audio->Children()->FindBox(fourcc("esds")));

  const Box* movie = parser.FindDeepBox(fourcc("mvhd"));
  ASSERT_NE(movie, nullptr);
  EXPECT_EQ(movie->ContentsAs<dash2hls::MvhdContents>()->timescale, 1000u);
  const Box* mediaHeader = parser.FindDeepBox(fourcc("mdhd"));
  ASSERT_NE(mediaHeader, nullptr);
  EXPECT_EQ(mediaHeader->ContentsAs<dash2hls::MdhdContents>()->timescale, 44100u);
  const Box* defaults = parser.FindDeepBox(fourcc("trex"));
  ASSERT_NE(defaults, nullptr);
  EXPECT_EQ(defaults->ContentsAs<dash2hls::TrexContents>()->defaultSampleDuration, 1024u);
  EXPECT_EQ(parser.FindDeepBox(fourcc("avcC")), nullptr);
  EXPECT_EQ(parser.FindDeepBox(fourcc("tenc")), nullptr);
}

TEST(BoxStreamParser, VideoAndEncryptedEntriesAreFoundByPresence)
{
  // The protection box is shared by both entries, so the two streams differ in the sample entry
  // around it and in the track.
  const Bytes schi = box("schi", tenc(16));
  const Bytes video = moov(1000, 90000, visualEntry("encv", 320, 240, cat({avcC(), sinf("avc1", schi)})), "vide");
  const Bytes audio = moov(1000, 48000, audioEntry("enca", 1, 48000, cat({esds(Bytes{0x11, 0x88}), sinf("mp4a", schi)})));
  for (const Bytes& stream : {video, audio}) expectSameAllWays(stream, 0);

  BoxStreamParser videoParser;
  ASSERT_EQ(videoParser.Parse(video.data(), video.size()), video.size());
  EXPECT_NE(videoParser.FindDeepBox(fourcc("encv")), nullptr);
  EXPECT_NE(videoParser.FindDeepBox(fourcc("avcC")), nullptr);
  const Box* encryption = videoParser.FindDeepBox(fourcc("tenc"));
  ASSERT_NE(encryption, nullptr);
  EXPECT_EQ(encryption->ContentsAs<dash2hls::TencContents>()->defaultPerSampleIvSize, 16u);
  // Entries are found by the type they are stored under. The unprotected format is data inside the
  // frma box and does not make a box of that type appear.
  EXPECT_EQ(videoParser.FindDeepBox(fourcc("mp4a")), nullptr);
  const Box* original = videoParser.FindDeepBox(fourcc("frma"));
  ASSERT_NE(original, nullptr);
  EXPECT_EQ(original->ContentsAs<dash2hls::FrmaContents>()->dataFormat, fourcc("avc1"));

  BoxStreamParser audioParser;
  ASSERT_EQ(audioParser.Parse(audio.data(), audio.size()), audio.size());
  // The same for audio: the name mp4a occurs as a value in the protection information, while the
  // entry itself is an enca.
  EXPECT_EQ(audioParser.FindDeepBox(fourcc("mp4a")), nullptr);
  const Box* entry = audioParser.FindDeepBox(fourcc("enca"));
  ASSERT_NE(entry, nullptr);
  const auto* contents = entry->ContentsAs<dash2hls::AudioSampleEntryContents>();
  ASSERT_NE(contents, nullptr);
  ASSERT_NE(contents->esds(), nullptr);
  EXPECT_EQ(contents->esds()->audioConfig.samplingFrequencyIndex, 3u);
  EXPECT_EQ(contents->esds()->audioConfig.channelConfiguration, 1u);
  EXPECT_NE(audioParser.FindDeepBox(fourcc("tenc")), nullptr);
}

// Sound descriptions as QuickTime writes them carry 16 (version 1) or 36 (version 2) more bytes
// before the child boxes; an ISO entry that sets the version word has none.
TEST(BoxStreamParser, AudioEntriesOfEverySoundDescriptionVersion)
{
  // Writes the fixed 28 bytes of a sound description with 2 channels, 16 bits and the rate as
  // 16.16 fixed point, then the version's extra bytes, then the esds. If the parser skips the
  // wrong number of extra bytes, it misses the esds.
  auto entry = [](uint16_t version, const Bytes& extra) {
    return box("mp4a", Writer().zeros(6).u16(1).u16(version).zeros(6).u16(2).u16(16).zeros(4).u32(44100u << 16)
                         .raw(extra).raw(esds(Bytes{0x11, 0x88})));
  };
  double rate = 48000.0;
  uint64_t rateBits = 0;
  // Copies the bit pattern of the double into an integer that the writer can emit; a cast would
  // convert the number instead.
  std::memcpy(&rateBits, &rate, sizeof rateBits);
  // The version 2 case expects 48000 Hz and 1 channel, which stand in its extra bytes, and not the
  // 44100 and 2 of the fixed part. In the other cases the fixed part counts.
  struct Case {
    const char* name;
    Bytes entry;
    uint32_t sampleRate;
    uint16_t channels;
  } cases[] = {
    {"ISO version 0", entry(0, {}), 44100, 2},
    {"QuickTime version 1", entry(1, Writer().u32(1024).u32(0).u32(0).u32(2)), 44100, 2},
    {"QuickTime version 2", entry(2, Writer().u32(72).u64(rateBits).u32(1).u32(0x7F000000).u32(16).u32(0).u32(0).u32(1024)),
     48000, 1},
    {"ISO entry of version 1", entry(1, {}), 44100, 2},
  };
  for (const Case& c : cases) {
    // The entry is wrapped in a sample description box with an entry count of 1, because a sample
    // entry is read as a child of that box.
    const Bytes stream = box("stsd", Writer().fullBox(0, 0).u32(1).raw(c.entry));
    BoxStreamParser parser;
    ASSERT_EQ(parser.Parse(stream.data(), stream.size()), stream.size()) << c.name;
    const Box* found = parser.FindDeepBox(fourcc("mp4a"));
    ASSERT_NE(found, nullptr) << c.name;
    const auto* audio = found->ContentsAs<dash2hls::AudioSampleEntryContents>();
    ASSERT_NE(audio, nullptr) << c.name;
    EXPECT_EQ(audio->sampleRate, c.sampleRate) << c.name;
    EXPECT_EQ(audio->channelCount, c.channels) << c.name;
    ASSERT_NE(audio->esds(), nullptr) << c.name;
    // The index 3 comes from the configuration bytes and is independent of the rate in the entry,
    // so it proves that the esds was reached in each version.
    EXPECT_EQ(audio->esds()->audioConfig.samplingFrequencyIndex, 3u) << c.name;
  }
}

TEST(BoxStreamParser, EndPositionIsThatOfTheFirstWatchedBox)
{
  const Bytes first = sidx(0, 1000, 0, {{100, 1000}});
  const Bytes second = sidx(1, 1000, 0, {{100, 1000}, {200, 1000}});
  const Bytes stream = cat({ftyp(), first, box("free", Bytes(3, 0)), second});
  const uint64_t firstEnd = ftyp().size() + first.size();
  for (const Feeding& feeding : feedAllWays(stream, fourcc("sidx"))) EXPECT_EQ(feeding.end, firstEnd) << feeding.name;

  // A later call with the second index does not move it.
  BoxStreamParser parser;
  uint64_t end = kUnset;
  // Five bytes past the first index lies inside the 8-byte header of the free box, so the second
  // call starts with a partly received header.
  const size_t split = firstEnd + 5;
  ASSERT_EQ(parser.Parse(stream.data(), split, fourcc("sidx"), &end), split);
  EXPECT_EQ(end, firstEnd);
  ASSERT_EQ(parser.Parse(stream.data() + split, stream.size() - split, fourcc("sidx"), &end), stream.size() - split);
  EXPECT_EQ(end, firstEnd);

  // Nothing is stored without a watched type, for a type that does not come, or over a value.
  struct Case {
    uint32_t watched;
    uint64_t start;
    // The last row starts at 77: a watched box does come, yet the value stays, because it is not
    // kUnset.
    uint64_t expected;
  } cases[] = {{0, kUnset, kUnset}, {fourcc("moof"), kUnset, kUnset}, {fourcc("sidx"), 77, 77}};
  for (const Case& c : cases) {
    BoxStreamParser other;
    uint64_t value = c.start;
    ASSERT_EQ(other.Parse(stream.data(), stream.size(), c.watched, &value), stream.size());
    EXPECT_EQ(value, c.expected);
  }
  BoxStreamParser withoutEnd;
  EXPECT_EQ(withoutEnd.Parse(stream.data(), stream.size(), fourcc("sidx"), nullptr), stream.size());
}

TEST(BoxStreamParser, MediaDataKeepsItsPayloadOnlyWhenItArrivedWhole)
{
  const Bytes stream = cat({ftyp(), box("mdat", Bytes{9, 8, 7, 6, 5, 4})});
  BoxStreamParser whole;
  ASSERT_EQ(whole.Parse(stream.data(), stream.size()), stream.size());
  const auto* kept = whole.FindBox(fourcc("mdat"))->ContentsAs<dash2hls::MdatContents>();
  ASSERT_NE(kept, nullptr);
  // The payload begins after the 8-byte box header. The pointer is valid as long as the caller's
  // buffer is.
  EXPECT_EQ(kept->payload, stream.data() + ftyp().size() + 8) << "straight from the caller's bytes";
  EXPECT_EQ(kept->payloadLength, 6u);
  EXPECT_EQ(kept->payloadPosition, ftyp().size() + 8);

  // The body gathered across calls: the parser's buffer is gone, and so is the pointer.
  BoxStreamParser split;
  // Leaves out the last two of six payload bytes, so four wait in the parser's buffer.
  const size_t cut = stream.size() - 2;
  ASSERT_EQ(split.Parse(stream.data(), cut), cut);
  EXPECT_EQ(split.bufferedBytes(), 4u);
  const Box* open = split.FindBox(fourcc("mdat"));
  ASSERT_NE(open, nullptr) << "the current box is in the list";
  EXPECT_FALSE(open->Done());
  EXPECT_EQ(open->Contents(), nullptr);
  ASSERT_EQ(split.Parse(stream.data() + cut, 2), 2u);
  EXPECT_EQ(split.bufferedBytes(), 0u);
  const auto* gathered = split.FindBox(fourcc("mdat"))->ContentsAs<dash2hls::MdatContents>();
  ASSERT_NE(gathered, nullptr);
  // The length is known even without the bytes, so users of the payload have to test the pointer
  // and not the length.
  EXPECT_EQ(gathered->payload, nullptr);
  EXPECT_EQ(gathered->payloadLength, 6u);

  // Across calls but with the body whole in the second call: handed from the caller's bytes.
  BoxStreamParser headerFirst;
  // The first call ends exactly behind the header of the mdat, so no body byte has been buffered
  // when the second call brings all six.
  const size_t headerEnd = ftyp().size() + 8;
  ASSERT_EQ(headerFirst.Parse(stream.data(), headerEnd), headerEnd);
  ASSERT_EQ(headerFirst.Parse(stream.data() + headerEnd, 6), 6u);
  EXPECT_EQ(headerFirst.FindBox(fourcc("mdat"))->ContentsAs<dash2hls::MdatContents>()->payload,
            stream.data() + headerEnd);
}

TEST(BoxStreamParser, EmptyPieceGivesZeroLikeAFailure)
{
  BoxStreamParser parser;
  const uint8_t byte = 0;
  // A return of 0 alone does not tell a failure from an empty piece; a caller has to know that it
  // passed at least one byte.
  EXPECT_EQ(parser.Parse(&byte, 0), 0u);
  EXPECT_EQ(parser.Parse(nullptr, 0), 0u);
  EXPECT_TRUE(parser.boxes().empty());
  EXPECT_TRUE(parser.Idle());
  // With bytes buffered an empty piece takes nothing and reports its length, 0, too.
  const Bytes stream = ftyp();
  // Six bytes are less than a box header, so the box is still undetermined when the empty piece
  // comes.
  ASSERT_EQ(parser.Parse(stream.data(), 6), 6u);
  EXPECT_EQ(parser.Parse(&byte, 0), 0u);
  ASSERT_EQ(parser.Parse(stream.data() + 6, stream.size() - 6), stream.size() - 6);
  EXPECT_TRUE(parser.FindBox(fourcc("ftyp"))->Done());
}

struct MalformedStream {
  const char* name;
  Bytes stream;
  size_t goodBoxes;  // complete top-level boxes before the rejected one
};

TEST(BoxStreamParser, MalformedSizesFailTheParse)
{
  Bytes nested = box("free", {});
  // Wraps the box two levels deeper than kMaxDepth, so the bound is tied to the constant and
  // follows it when it changes.
  for (unsigned i = 0; i < dash2hls::kMaxDepth + 2; ++i) nested = box("moov", nested);
  Bytes shallow = box("free", {});
  for (unsigned i = 0; i < 8; ++i) shallow = box("trak", shallow);

  // Sizes 0 and 1 have a meaning in the format, up to the end of the file and a 64-bit length, but
  // the parser refuses both. The oversized mdat is one byte over the body limit (kMaxBoxBody + 9
  // less the 8-byte header) and brings no body, so it must fail on its header alone. The run
  // declares 50 samples and holds one size; the index declares 9 references and holds none.
  const MalformedStream cases[] = {
    {"size 0 at the top level", cat({ftyp(), boxWithSize(0, "mdat", Bytes(20, 1))}), 1},
    {"size 1 at the top level", cat({ftyp(), boxWithSize(1, "mdat", Writer().u64(24).u64(0))}), 1},
    {"size 4", boxWithSize(4, "free", Bytes(8, 0)), 0},
    {"media data beyond the bound", cat({ftyp(), boxWithSize(dash2hls::kMaxBoxBody + 9, "mdat", {})}), 1},
    {"child beyond its container", cat({ftyp(), box("moov", cat({mvhd(0, 1000, 0), boxWithSize(64, "trak", Bytes(8, 0))}))}), 1},
    {"child of size 0 in a container", box("moof", cat({box("mfhd", Writer().fullBox(0, 0).u32(1)), boxWithSize(0, "traf", {})})), 0},
    {"trun count beyond its box", box("moof", box("traf", box("trun", Writer().fullBox(0, 0x000200).u32(50).u32(7)))), 0},
    {"sidx count beyond its box", cat({ftyp(), box("sidx", Writer().fullBox(0, 0).u32(1).u32(1000).u32(0).u32(0).u16(0).u16(9))}), 1},
    {"stray bytes after the last child", box("moov", cat({mvhd(0, 1000, 0), Bytes{0, 0, 0, 0}})), 0},
    {"containers nested beyond the bound", nested, 0},
    {"a sample entry's esds beyond it", box("stsd", Writer().fullBox(0, 0).u32(1).raw(audioEntry("mp4a", 2, 44100, boxWithSize(90, "esds", Bytes(4, 0))))), 0},
  };
  for (const MalformedStream& c : cases) {
    // Whole: the call fails; the rejected box stays current, the position stays at its start.
    BoxStreamParser parser;
    EXPECT_EQ(parser.Parse(c.stream.data(), c.stream.size()), 0u) << c.name;
    // The additional entry is the rejected box, which remains in the list as its last element.
    ASSERT_EQ(parser.boxes().size(), c.goodBoxes + 1) << c.name;
    EXPECT_TRUE(parser.boxes().back().Failed()) << c.name;
    EXPECT_NE(parser.currentBox(), nullptr) << c.name;
    uint64_t start = 0;
    for (size_t i = 0; i < c.goodBoxes; ++i) start += parser.boxes()[i].Size();
    // The position may have passed the rejected box's header of 8 bytes but not moved into its
    // body, even if the fault lies in a nested box.
    EXPECT_LE(parser.streamPosition(), start + 8) << c.name;
    EXPECT_GE(parser.streamPosition(), start) << c.name;
    // Fed again, it stays failed.
    EXPECT_EQ(parser.Parse(c.stream.data(), c.stream.size()), 0u) << c.name;
    // Bytewise, some call fails the same way.
    BoxStreamParser bytewise;
    bool failed = false;
    // Each call passes one byte, so here a return of 0 can only mean failure.
    for (size_t i = 0; i < c.stream.size() && !failed; ++i) failed = bytewise.Parse(&c.stream[i], 1) == 0;
    EXPECT_TRUE(failed) << c.name;
    EXPECT_TRUE(bytewise.boxes().back().Failed()) << c.name;
  }
  // Eight nested containers are well within the bound.
  BoxStreamParser parser;
  EXPECT_EQ(parser.Parse(shallow.data(), shallow.size()), shallow.size());
  EXPECT_NE(parser.FindDeepBox(fourcc("free")), nullptr);
}

// Fragmented M4A made by ffmpeg, compared with what ffprobe reads of the same file.
struct FfmpegCase {
  // Becomes part of the temporary file's name and of the test's name, so it has to stay within
  // letters, digits and underscores.
  const char* name;
  int rate;
  int channels;
  eM4aLayout layout;
  uint8_t frequencyIndex;
};

class BoxStreamParserFfmpeg : public ::testing::TestWithParam<FfmpegCase> {
protected:
  void SetUp() override
  {
    // The process id keeps test processes that run at the same time from writing the same file.
    m_path = ::testing::TempDir() + "boxstream_" + std::to_string(::getpid()) + "_" + GetParam().name + ".m4a";
    // A fatal failure here makes googletest skip the test body, so the test can rely on a filled
    // stream.
    ASSERT_TRUE(makeFragmentedM4a(m_path, 5, GetParam().rate, GetParam().channels, GetParam().layout));
    m_stream = readHostFile(m_path);
    ASSERT_FALSE(m_stream.empty());
  }
  void TearDown() override { std::remove(m_path.c_str()); }

  // ffprobe's packet sizes of the audio stream, in order.
  std::vector<uint32_t> probedPacketSizes() const
  {
    std::vector<uint32_t> sizes;
    // With p=0 the csv writer omits the section name, so each line starts with the number that
    // fscanf reads. The path is put in single quotes for the shell and must not contain one.
    const std::string command = "ffprobe -v error -select_streams a -show_entries packet=size -of csv=p=0 '" + m_path + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    // The empty list makes the later comparison fail, because at least four fragments have
    // supplied sizes by then.
    if (pipe == nullptr) return sizes;
    unsigned size = 0;
    while (std::fscanf(pipe, "%u", &size) == 1) sizes.push_back(size);
    ::pclose(pipe);
    return sizes;
  }

  std::string m_path;
  Bytes m_stream;
};

TEST_P(BoxStreamParserFfmpeg, SameBoxesAllWaysAndContentsAsFfprobeReadsThem)
{
  expectSameAllWays(m_stream, fourcc("sidx"));

  BoxStreamParser parser;
  uint64_t end = kUnset;
  ASSERT_EQ(parser.Parse(m_stream.data(), m_stream.size(), fourcc("sidx"), &end), m_stream.size());
  const Box* index = parser.FindBox(fourcc("sidx"));
  ASSERT_NE(index, nullptr);
  EXPECT_EQ(end, index->Position() + index->Size());
  const auto* media = parser.FindDeepBox(fourcc("mdhd"))->ContentsAs<dash2hls::MdhdContents>();
  ASSERT_NE(media, nullptr);
  EXPECT_EQ(media->timescale, uint32_t(GetParam().rate));
  ASSERT_NE(parser.FindDeepBox(fourcc("mvhd")), nullptr);
  EXPECT_NE(parser.FindDeepBox(fourcc("mvhd"))->ContentsAs<dash2hls::MvhdContents>()->timescale, 0u);
  const auto* entry = parser.FindDeepBox(fourcc("mp4a"))->ContentsAs<dash2hls::AudioSampleEntryContents>();
  ASSERT_NE(entry, nullptr);
  // The entry's channel count is the template value 2 that ffmpeg writes for MP4; the
  // AudioSpecificConfig tells.
  ASSERT_NE(entry->esds(), nullptr);
  const dash2hls::AudioSpecificConfig& config = entry->esds()->audioConfig;
  ASSERT_TRUE(config.valid);
  // Object type 2 is AAC LC.
  EXPECT_EQ(config.audioObjectType, 2u);
  EXPECT_EQ(config.samplingFrequencyIndex, GetParam().frequencyIndex);
  EXPECT_EQ(config.channelConfiguration, uint8_t(GetParam().channels));

  // Each fragment fed whole to a fresh parser, as the demultiplexer does: the run's samples
  // fill its media data, and together they are ffprobe's packets.
  std::vector<uint32_t> sampleSizes;
  const std::vector<Box>& boxes = parser.boxes();
  size_t fragments = 0;
  // Written as i + 1 < size so that the following box can be read and an empty list does not
  // underflow.
  for (size_t i = 0; i + 1 < boxes.size(); ++i) {
    if (boxes[i].Type() != fourcc("moof")) continue;
    ASSERT_EQ(boxes[i + 1].Type(), fourcc("mdat"));
    const size_t from = boxes[i].Position();
    // The two boxes are adjacent, so their sizes add up to one contiguous range that holds the
    // whole fragment.
    const size_t length = boxes[i].Size() + boxes[i + 1].Size();
    BoxStreamParser fragment;
    ASSERT_EQ(fragment.Parse(m_stream.data() + from, length), length);
    const auto* run = fragment.FindDeepBox(fourcc("trun"))->ContentsAs<dash2hls::TrunContents>();
    const auto* payload = fragment.FindBox(fourcc("mdat"))->ContentsAs<dash2hls::MdatContents>();
    ASSERT_NE(run, nullptr);
    ASSERT_NE(payload, nullptr);
    // The new parser counts positions from the start of the fragment, so the expected address is
    // built from the position in the whole file.
    EXPECT_EQ(payload->payload, m_stream.data() + boxes[i + 1].BodyPosition());
    // A run without per-sample sizes (ffmpeg writes one for a fragment of equal samples) takes
    // them from the fragment header.
    const auto* header = fragment.FindDeepBox(fourcc("tfhd"))->ContentsAs<dash2hls::TfhdContents>();
    ASSERT_NE(header, nullptr);
    const size_t count = run->samples.empty() ? run->declaredSampleCount : run->samples.size();
    uint64_t sum = 0;
    for (size_t s = 0; s < count; ++s) {
      // Decided by the run's flag and not by whether samples exist, since a run may list other
      // values per sample and leave the size to the header.
      const uint32_t size = run->hasSize() ? run->samples[s].size : header->defaultSampleSize;
      sum += size;
      sampleSizes.push_back(size);
    }
    EXPECT_EQ(sum, payload->payloadLength);
    ++fragments;
  }
  // Guards against a loop that found no fragments and therefore checked nothing.
  EXPECT_GE(fragments, 4u);
  EXPECT_EQ(sampleSizes, probedPacketSizes());

  // The first index's references cover the fragments that follow it, in order.
  const auto* references = index->ContentsAs<dash2hls::SidxContents>();
  ASSERT_NE(references, nullptr);
  EXPECT_EQ(references->timescale, uint32_t(GetParam().rate));
  ASSERT_FALSE(references->references.empty());
  // Index offsets count from the first byte after the index box, which is the end position Parse
  // stored.
  uint64_t at = end + references->firstOffset;
  for (const dash2hls::SidxReference& reference : references->references) {
    const Box* start = nullptr;
    for (const Box& box : boxes) {
      // A reference has to start exactly at a top-level box; a start inside a box leaves the
      // pointer null and fails the test.
      if (box.Position() == at) start = &box;
    }
    ASSERT_NE(start, nullptr) << at;
    // A segment may open with its own type box or its own index before the first moof, as in the
    // layout with an index per segment.
    EXPECT_TRUE(start->Type() == fourcc("moof") || start->Type() == fourcc("sidx") || start->Type() == fourcc("styp"));
    at += reference.referencedSize;
  }
  EXPECT_LE(at, m_stream.size());
}

// The last value of each case is the standard frequency index of its rate: 4 for 44100 Hz and 3
// for 48000 Hz.
INSTANTIATE_TEST_SUITE_P(Layouts, BoxStreamParserFfmpeg,
                         ::testing::Values(FfmpegCase{"stereo44k_global_index", 44100, 2, eM4aGlobalIndex, 4},
                                           FfmpegCase{"mono48k_global_index", 48000, 1, eM4aGlobalIndex, 3},
                                           FfmpegCase{"stereo44k_dash", 44100, 2, eM4aIndexPerSegment, 4}),
                         [](const ::testing::TestParamInfo<FfmpegCase>& info) { return std::string(info.param.name); });

}  // namespace
