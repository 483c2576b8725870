// The repacking of fragmented MP4 audio into ADTS frames over hand-made files in memory: frame
// layout and headers, the length estimate, segment-wise reading, seeking through the segment
// index, and files that cannot be repacked.
#include "streaming/bassfc/Mp4AdtsReader.h"
#include "streaming/bassfc/tests/mp4_fixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace mp4_fixture;

namespace {

// Taking ints lets the expected bytes stand as plain hex literals without a cast on each; a value
// above 0xFF would be cut to its low eight bits.
std::vector<uint8_t> bytes(std::initializer_list<int> list)
{
  return std::vector<uint8_t>(list.begin(), list.end());
}

// The offset must be the start of a frame with a whole header behind it, since the iterators are
// not checked against the end of the vector.
std::vector<uint8_t> headerOf(const std::vector<uint8_t>& frames, size_t at)
{
  return std::vector<uint8_t>(frames.begin() + long(at), frames.begin() + long(at + kAdtsHeaderSize));
}

// A reader over a file held by the fixture.
class cMp4AdtsReaderTest : public ::testing::Test {
protected:
  bool open(const sFile& spec)
  {
    // The bytes are stored in the member before the source is made over them. The reader loads
    // later segments only while reading or seeking, so file and source have to stay in place after
    // this method returns.
    m_file = makeFile(spec);
    m_source = std::make_unique<isobmff::MemorySource>(m_file.data(), m_file.size());
    return m_reader.open(m_source.get());
  }

  std::string readAll()
  {
    std::string out;
    std::vector<char> block(5000);
    // Only -1 ends the loop. A read may stop short at a segment end, but it must deliver at least
    // one byte until the stream is over.
    for (long got; (got = m_reader.read(block.data(), uint32_t(block.size()))) != -1;) {
      EXPECT_GT(got, 0);
      out.append(block.data(), size_t(got));
    }
    return out;
  }

  // Three segments of two seconds at 44100: 20700 bytes of frames, 20700, and 170.
  sFile threeSegments()
  {
    sFile spec;
    spec.movieDuration = 6 * 44100;
    // Each 200-byte sample becomes a 207-byte frame, so two seconds hold 20700 bytes, while stream
    // offsets count 16000 a second. Offset 32000 thus means the start of segment 1, although only
    // 20700 bytes of frames come before it.
    spec.segments = {uniformSegment(100, 200, 88200), uniformSegment(100, 200, 88200), uniformSegment(10, 10, 88200)};
    return spec;
  }

  // Members are destroyed in reverse order: the reader goes before the source it was opened on,
  // and the source before the bytes beneath it. Keep this order.
  std::string m_file;
  std::unique_ptr<isobmff::MemorySource> m_source;
  Mp4AdtsReader m_reader;
};

struct sRunCase {
  const char* name;
  uint32_t flags;
};

class cMp4AdtsRunTest : public cMp4AdtsReaderTest, public ::testing::WithParamInterface<sRunCase> {};

// The sizes are taken from the run whatever other per-sample fields stand beside them.
TEST_P(cMp4AdtsRunTest, EverySampleBecomesOneFrameBehindTheFixedHeader)
{
  sFile spec;
  sSegment segment;
  segment.sizes = {10, 20, 30};
  segment.duration = 3072;
  segment.runFlags = GetParam().flags;
  spec.segments = {segment};
  ASSERT_TRUE(open(spec));
  // No sample description is set here, so the header carries the fixed values: LC, 44100 Hz,
  // stereo.
  EXPECT_FALSE(m_reader.configFromTrack());

  const std::vector<uint8_t>& frames = m_reader.frames();
  ASSERT_EQ(frames.size(), 60u + 21u);
  // The first frame is 10 + 7 = 17 bytes long. 17 >> 3 gives 0x02 in the fifth byte, and the low
  // three bits, 001, stand above five set bits in the sixth: 0x3F.
  EXPECT_EQ(headerOf(frames, 0), bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x3F, 0xFC}));
  size_t at = 0;
  for (int k = 0; k < 3; ++k) {
    uint32_t size = segment.sizes[size_t(k)];
    uint32_t length = size + 7;
    SCOPED_TRACE(k);
    // The 13-bit length is spread over three bytes: two bits here, then eight and three on the
    // next line. That line compares the low eleven bits with the whole length, which works because
    // the longest frame here is 37 bytes.
    EXPECT_EQ(frames[at + 3] & 3, (length >> 11) & 3);
    EXPECT_EQ(uint32_t(frames[at + 4]) << 3 | frames[at + 5] >> 5, length);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(frames[at + 7 + i], sampleByte(0, k, i));
    at += length;
  }
  EXPECT_EQ(at, frames.size());
}

// In the run's flags 0x200 announces sample sizes and 0x100 durations; AllFields adds 0x400 and
// 0x800, which widen each entry further. The reader has to step over these fields to find each
// size. The case names become parts of test names, so they must be unique and free of spaces and
// punctuation.
INSTANTIATE_TEST_SUITE_P(Runs, cMp4AdtsRunTest,
                         ::testing::Values(sRunCase{"SizeOnly", 0x000201}, sRunCase{"DurationAndSize", 0x000301},
                                           sRunCase{"AllFields", 0x000F01}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(AdtsHeader, FrameLengthFillsItsThirteenBits)
{
  uint8_t header[7];
  // The largest length sets all thirteen bits, which must not spill into the channel bits: the
  // fourth byte is 0x83, with 0x80 from two channels and 3 from the length.
  writeAdtsHeader(header, kAdtsMaxFrameLength, sAdtsConfig());
  EXPECT_EQ(std::vector<uint8_t>(header, header + 7), bytes({0xFF, 0xF1, 0x50, 0x83, 0xFF, 0xFF, 0xFC}));
  // 2055 is 1 << 11 | 7, so the top part is 01, the middle byte zero and the low three bits set.
  // Seven channels, binary 111, straddle two bytes: the last bit of 0x2D and the top two of 0xC1.
  writeAdtsHeader(header, 7 + 2048, sAdtsConfig{0, 11, 7});
  EXPECT_EQ(std::vector<uint8_t>(header, header + 7), bytes({0xFF, 0xF1, 0x2D, 0xC1, 0x00, 0xFF, 0xFC}));
}

struct sLengthCase {
  const char* name;
  uint32_t movieTimescale;
  uint32_t movieDuration;
  uint32_t indexTimescale;
  uint64_t expected;
};

class cMp4AdtsLengthTest : public cMp4AdtsReaderTest, public ::testing::WithParamInterface<sLengthCase> {};

// The movie header's duration is cut to whole seconds: 44099 / 44100 gives 0. That zero stands,
// because the index is consulted only when the duration itself is 0. The index then keeps its
// fraction: 2.5 s * 16000 = 40000.
TEST_P(cMp4AdtsLengthTest, LengthIsWholeSecondsAtSixteenThousandBytes)
{
  const sLengthCase& c = GetParam();
  sFile spec;
  spec.movieTimescale = c.movieTimescale;
  spec.movieDuration = c.movieDuration;
  spec.indexTimescale = c.indexTimescale;
  // Two segments lasting 2.5 s in all.
  spec.segments = {uniformSegment(3, 10, c.indexTimescale * 2), uniformSegment(3, 10, c.indexTimescale / 2)};
  ASSERT_TRUE(open(spec));
  EXPECT_EQ(m_reader.lengthEstimate(), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lengths, cMp4AdtsLengthTest,
    ::testing::Values(sLengthCase{"TenSeconds", 44100, 441000, 44100, 160000},
                      sLengthCase{"JustBelowOneSecond", 44100, 44099, 44100, 0},
                      sLengthCase{"MovieTimescaleOfItsOwn", 1000, 10000, 48000, 160000},
                      // An empty movie header (fragmented files written ahead of their media).
                      sLengthCase{"EmptyMovieHeaderTakesTheIndex", 1000, 0, 48000, 40000}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(cMp4AdtsReaderTest, ReadsStopAtSegmentEndsAndEndWithMinusOne)
{
  ASSERT_TRUE(open(threeSegments()));
  std::vector<char> block(30000);
  EXPECT_EQ(m_reader.read(block.data(), 700), 700);
  // More than the segment holds: only its rest.
  EXPECT_EQ(m_reader.read(block.data(), uint32_t(block.size())), 20000);
  // The read that took segment 0's last byte has already moved the reader on to segment 1. After
  // the final segment there is nothing to move to, so the number stays 2 below.
  EXPECT_EQ(m_reader.segmentNumber(), 1);
  EXPECT_EQ(m_reader.read(block.data(), 7), 7);
  EXPECT_EQ(uint8_t(block[0]), 0xFF);
  EXPECT_EQ(m_reader.read(block.data(), uint32_t(block.size())), 20693);
  EXPECT_EQ(m_reader.read(block.data(), uint32_t(block.size())), 170);
  EXPECT_EQ(m_reader.segmentNumber(), 2);
  EXPECT_EQ(m_reader.read(block.data(), uint32_t(block.size())), -1);
  // The end is lasting: further reads go on returning -1.
  EXPECT_EQ(m_reader.read(block.data(), uint32_t(block.size())), -1);
}

TEST_F(cMp4AdtsReaderTest, ReadEndingOnASegmentBoundaryGoesOnInTheNext)
{
  ASSERT_TRUE(open(threeSegments()));
  std::vector<char> block(20700);
  EXPECT_EQ(m_reader.read(block.data(), 20700), 20700);
  EXPECT_EQ(m_reader.read(block.data(), 7), 7);
  EXPECT_EQ(m_reader.segmentNumber(), 1);
  EXPECT_EQ(block[7 - 7], char(0xFF));
}

// The offset counts in the nominal stream of 16000 bytes a second, while the position counts in
// the actual frames of the segment found.
struct sSeekCase {
  const char* name;
  uint64_t offset;
  int segment;
  size_t position;
};

class cMp4AdtsSeekTest : public cMp4AdtsReaderTest, public ::testing::WithParamInterface<sSeekCase> {};

// Segments of 2 s at 44100; the movie counts in milliseconds, the index in samples.
TEST_P(cMp4AdtsSeekTest, SeekFindsTheSegmentThroughTheIndex)
{
  const sSeekCase& c = GetParam();
  // The movie's timescale must not influence the result, since the segment is found in the index's
  // own units.
  for (uint32_t movieTimescale : {44100u, 1000u}) {
    SCOPED_TRACE(movieTimescale);
    sFile spec = threeSegments();
    spec.movieTimescale = movieTimescale;
    spec.movieDuration = 6 * movieTimescale;
    ASSERT_TRUE(open(spec));
    std::vector<char> block(30000);
    // Every case starts 100 bytes into segment 1, so the seeks go back to an earlier segment,
    // within the loaded one and forward to a later one.
    ASSERT_EQ(m_reader.read(block.data(), 30000), 20700);
    ASSERT_EQ(m_reader.read(block.data(), 100), 100);
    ASSERT_EQ(m_reader.segmentNumber(), 1);

    EXPECT_TRUE(m_reader.seek(c.offset));
    EXPECT_EQ(m_reader.segmentNumber(), c.segment);
    // Offset 32500 is 2.03125 s, or 89578 index units. Less segment 0's 88200 that leaves 1378,
    // and 1378 * 16000 / 44100 = 499.95, which has to be rounded, not cut, to reach 500.
    EXPECT_EQ(m_reader.readPosition(), c.position);
    ASSERT_EQ(m_reader.read(block.data(), 1), 1);
    size_t frame = c.segment == 2 ? 17 : 207;
    // The position is split into a frame number and an offset within it: 500 is frame 2, byte 86,
    // so sample byte 79. A new case must not land on bytes 1 to 6 of a frame, as the subtraction
    // of 7 would wrap around.
    if (c.position % frame == 0) EXPECT_EQ(uint8_t(block[0]), 0xFF);
    else
      EXPECT_EQ(uint8_t(block[0]), sampleByte(c.segment, int(c.position / frame), c.position % frame - 7));
  }
}

INSTANTIATE_TEST_SUITE_P(Seeks, cMp4AdtsSeekTest,
                         ::testing::Values(sSeekCase{"ToTheStart", 0, 0, 0},
                                           // T = 44100 in the first subsegment of 88200.
                                           sSeekCase{"OneSecondIn", 16000, 0, 16000},
                                           sSeekCase{"BackIntoTheHeldSegment", 32000 + 500, 1, 500},
                                           // 4.5 s: 0.5 s into segment 2, beyond its 170 bytes.
                                           sSeekCase{"InnerOffsetBeyondTheFrames", 72000, 2, 0},
                                           sSeekCase{"InnerOffsetWithinTheFrames", 64000 + 100, 2, 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(cMp4AdtsReaderTest, SeekPastTheLastSegmentEndsTheStreamUntilTheNextSeek)
{
  ASSERT_TRUE(open(threeSegments()));
  std::vector<char> block(100);
  // 96000 is exactly 6 s, the sum of the three durations, so the end of the last segment no longer
  // belongs to it. The seek still reports success, and only the segment number and the next read
  // show the end.
  EXPECT_TRUE(m_reader.seek(6 * 16000));
  EXPECT_EQ(m_reader.segmentNumber(), -1);
  EXPECT_EQ(m_reader.read(block.data(), 100), -1);
  EXPECT_TRUE(m_reader.seek(0));
  EXPECT_EQ(m_reader.read(block.data(), 8), 8);
  EXPECT_EQ(uint8_t(block[7]), sampleByte(0, 0, 0));
}

TEST_F(cMp4AdtsReaderTest, HeaderFieldsComeFromTheTracksAudioSpecificConfig)
{
  struct sCase {
    const char* name;
    std::string asc;
    uint16_t channels;
    uint32_t rate;
    bool fromTrack;
    std::vector<uint8_t> header;  // of a 17-byte frame
  };
  // An AudioSpecificConfig starts with five bits of object type, four of rate index and four of
  // channels. 0x12 0x10 reads as 2, 4 and 2; the header stores the type less one, giving 0x50
  // 0x80. The explicit lengths matter, as "\x12\x00" would otherwise end at its zero byte.
  // CutShort shows that the description's own 48000 Hz mono is not used as a substitute.
  const sCase cases[] = {
      {"LcStereo44100", std::string("\x12\x10", 2), 2, 44100, true, bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x3F, 0xFC})},
      {"LcMono48000", std::string("\x11\x88", 2), 1, 48000, true, bytes({0xFF, 0xF1, 0x4C, 0x40, 0x02, 0x3F, 0xFC})},
      {"MainStereo22050", std::string("\x0B\x90", 2), 2, 22050, true, bytes({0xFF, 0xF1, 0x1C, 0x80, 0x02, 0x3F, 0xFC})},
      // Channels from a program config element cannot be told in the header: the fixed values.
      {"ChannelsByProgramConfig", std::string("\x12\x00", 2), 2, 44100, false,
       bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x3F, 0xFC})},
      {"CutShort", std::string("\x11", 1), 1, 48000, false, bytes({0xFF, 0xF1, 0x50, 0x80, 0x02, 0x3F, 0xFC})},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.name);
    sFile spec;
    spec.sampleDescription = sampleDescription(c.asc, c.channels, c.rate);
    spec.segments = {uniformSegment(2, 10, 2048)};
    // The same reader is opened again for each case, so an open must replace all that the previous
    // one left, the header configuration included.
    ASSERT_TRUE(open(spec));
    EXPECT_EQ(m_reader.configFromTrack(), c.fromTrack);
    EXPECT_EQ(headerOf(m_reader.frames(), 0), c.header);
  }
}

struct sBrokenCase {
  const char* name;
  sFile spec;
};

// The change is a plain function pointer, so the lambdas passed in cannot capture anything. Damage
// aimed at a segment goes into the first one, which the open itself loads.
sFile brokenFile(void (*change)(sFile&))
{
  sFile spec;
  spec.segments = {uniformSegment(3, 10, 3072), uniformSegment(3, 10, 3072)};
  change(spec);
  return spec;
}

class cMp4AdtsBrokenTest : public cMp4AdtsReaderTest, public ::testing::WithParamInterface<sBrokenCase> {};

TEST_P(cMp4AdtsBrokenTest, FileThatCannotBeRepackedFailsTheOpen)
{
  EXPECT_FALSE(open(GetParam().spec));
  // A failed open leaves the reader empty, without segments, boxes or length, and reading from it
  // is still allowed.
  EXPECT_EQ(m_reader.segmentCount(), 0u);
  EXPECT_TRUE(m_reader.root().children().empty());
  EXPECT_EQ(m_reader.lengthEstimate(), 0u);
  char byte;
  EXPECT_EQ(m_reader.read(&byte, 1), -1);
}

// The oversized sample misses by a single byte: kAdtsMaxFrameLength - 6 plus the 7-byte header is
// one more than the length field can hold.
INSTANTIATE_TEST_SUITE_P(
    Broken, cMp4AdtsBrokenTest,
    ::testing::Values(
        sBrokenCase{"NoIndex", brokenFile([](sFile& f) { f.withIndex = false; })},
        sBrokenCase{"NoMovieHeader", brokenFile([](sFile& f) { f.movieHeaders = 0; })},
        sBrokenCase{"TwoMovieHeaders", brokenFile([](sFile& f) { f.movieHeaders = 2; })},
        sBrokenCase{"NoTimescale", brokenFile([](sFile& f) { f.movieTimescale = 0, f.indexTimescale = 0; })},
        sBrokenCase{"EmptyIndex", brokenFile([](sFile& f) { f.segments.clear(); })},
        sBrokenCase{"ReferenceToAnotherIndex", brokenFile([](sFile& f) { f.referenceTypeBit = 0x80000000; })},
        sBrokenCase{"FragmentWithoutRun", brokenFile([](sFile& f) { f.segments[0].withRun = false; })},
        sBrokenCase{"RunWithoutSizes", brokenFile([](sFile& f) { f.segments[0].runFlags = 0x000101; })},
        sBrokenCase{"SamplesBeyondTheMediaData", brokenFile([](sFile& f) { f.segments[0].mediaShortBy = 1; })},
        sBrokenCase{"SampleTooLargeForAFrame",
                    brokenFile([](sFile& f) { f.segments[0] = uniformSegment(1, kAdtsMaxFrameLength - 6, 1024); })}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(cMp4AdtsReaderTest, TruncatedFileFailsTheOpen)
{
  std::string whole = makeFile(threeSegments());
  // Cut within segment 0's media data, within its run, and within the index.
  for (size_t cut : {whole.find("mdat") + 5000, whole.find("trun") + 20, whole.find("sidx") + 30}) {
    SCOPED_TRACE(cut);
    std::string part = whole.substr(0, cut);
    isobmff::MemorySource source(part.data(), part.size());
    // A fresh reader for each cut keeps one failure from leaning on the state of another.
    Mp4AdtsReader reader;
    EXPECT_FALSE(reader.open(&source));
  }
}

TEST_F(cMp4AdtsReaderTest, SegmentThatCannotBeLoadedEndsTheStreamAfterThePrecedingOne)
{
  sFile spec = threeSegments();
  spec.segments[1].withRun = false;
  // The open succeeds because it loads only the first segment; the damage in segment 1 shows when
  // reading gets there.
  ASSERT_TRUE(open(spec));
  // The stream stops at the damaged segment and does not skip ahead to the intact segment 2.
  EXPECT_EQ(readAll().size(), 20700u);
  EXPECT_FALSE(m_reader.loadSegment(1));
  EXPECT_FALSE(m_reader.loadSegment(3));
  EXPECT_FALSE(m_reader.loadSegment(-1));
  // A seek into it ends the stream instead of replaying another segment's frames.
  EXPECT_TRUE(m_reader.seek(40000));
  char byte;
  // Offset 40000 is 2.5 s, inside segment 1. The seek accepts it, and the failed load comes out as
  // the end of the stream here.
  EXPECT_EQ(m_reader.read(&byte, 1), -1);
}

TEST_F(cMp4AdtsReaderTest, BoxesBeforeTheFragmentAreSkipped)
{
  sFile spec = threeSegments();
  std::string file = makeFile(spec);
  // A segment type box in front of segment 1's fragment, counted in its reference.
  std::string styp = box("styp", std::string("msdh") + be32(0) + "msdh");
  // The search finds the type field, and the box begins with its size four bytes earlier. The
  // index has 32 fixed bytes followed by 12 for each reference, and the first segment comes right
  // after.
  size_t indexAt = file.find("sidx") - 4;
  size_t firstSegment = indexAt + 32 + 3 * 12;
  file.insert(firstSegment + segmentBytes(0, spec.segments[0]).size(), styp);
  // This is the first word of the second reference: the type bit, left 0 for media, and the size.
  // Each segment's place is the sum of the sizes before it, so without the new size segment 2
  // would be sought too early by the length of the inserted box.
  size_t word = indexAt + 32 + 12;
  uint32_t size = uint32_t(segmentBytes(1, spec.segments[1]).size() + styp.size());
  file.replace(word, 4, be32(size));
  isobmff::MemorySource source(file.data(), file.size());
  ASSERT_TRUE(m_reader.open(&source));
  ASSERT_TRUE(m_reader.loadSegment(1));
  EXPECT_EQ(m_reader.frames().size(), 20700u);
  EXPECT_EQ(m_reader.frames()[7], sampleByte(1, 0, 0));
  ASSERT_TRUE(m_reader.loadSegment(2));
  EXPECT_EQ(m_reader.frames()[7], sampleByte(2, 0, 0));
}

}  // namespace
