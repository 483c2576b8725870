// Segment demultiplexing into the download's output file: the audio of ffmpeg-made segments
// byte for byte as ffmpeg extracts it, video left out, the last PES kept, and broken segments.
#include "streaming/MyBassFilters/Demux.h"

#include "platform/tsdemux/tests/ts_fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

using ts_fixtures::Bytes;

// Holds the status that Do() returned and the content of the output file, read back once both
// handles are closed.
struct SegmentRun {
  int status = 0;
  Bytes output;
};

// Each test gets its own fixture directory, and run() reuses the same two names in it, so a later
// run replaces the segment and the output of the one before.
class DemuxTest : public ::testing::Test {
protected:
  // Demultiplexes the bytes as a segment file; output starts with what is there already.
  SegmentRun run(const Bytes& segment, uint16_t programme, const Bytes& before = {}) {
    // The output is first written with the bytes of before and then opened in append mode, so
    // whatever the demultiplexer writes lands behind them.
    ts_fixtures::writeFile(dir.path("seg.ts"), segment);
    ts_fixtures::writeFile(dir.path("out.aac"), before);
    FILE* input = std::fopen(dir.path("seg.ts").c_str(), "rb");
    FILE* output = std::fopen(dir.path("out.aac").c_str(), "ab");
    SegmentRun result;
    {
      // The inner block ends the demultiplexer's life while both handles are still open, since it
      // was constructed with them. Reading the output back has to wait for fclose, which flushes
      // what stdio still buffers.
      Demux demux(input, programme, output);
      result.status = demux.Do();
    }
    std::fclose(input);
    std::fclose(output);
    result.output = ts_fixtures::readFile(dir.path("out.aac"));
    return result;
  }

  // A name in braces stands for a file in the fixture directory. The result stays on disk under
  // that name, which is how a later call can take {a.ts} as its input; the extraction therefore
  // has to come after the segment was made.
  Bytes make(const std::string& args, const std::string& name) {
    EXPECT_TRUE(dir.ffmpeg(args + " {" + name + "}"));
    return ts_fixtures::readFile(dir.path(name));
  }

  ts_fixtures::cFixtureDir dir;
};

TEST_F(DemuxTest, SegmentAudioEqualsFfmpegsExtraction) {
  const std::string sine = "-f lavfi -i sine=frequency=440:duration=10 ";
  const std::string video = "-f lavfi -i testsrc=size=160x120:rate=10:duration=10 -map 0 -map 1 ";
  // Each case has the arguments that build a segment and those that pull its audio out again with
  // a stream copy, so nothing is encoded a second time and bytes can be compared. For mp3 the
  // extra options keep ffmpeg from adding a Xing frame and an ID3 tag, which the segment does not
  // contain.
  struct Case {
    const char* name;
    std::string make;
    std::string extract;
  } cases[] = {
      {"aac", sine + "-c:a aac -f mpegts", "-map 0:a -c copy -f adts"},
      {"aac in m2ts packets", sine + "-c:a aac -mpegts_m2ts_mode 1 -f mpegts", "-map 0:a -c copy -f adts"},
      {"aac beside h264", sine + video + "-c:a aac -c:v libx264 -f mpegts", "-map 0:a -c copy -f adts"},
      {"mp3 beside mpeg2video", sine + video + "-c:a libmp3lame -c:v mpeg2video -f mpegts",
       "-map 0:a -c copy -f mp3 -write_xing 0 -id3v2_version 0"},
      {"mp2", sine + "-c:a mp2 -f mpegts", "-map 0:a -c copy -f mp2"},
      {"aac beside a second audio stream", sine + "-map 0:a -map 0:a -c:a:0 aac -c:a:1 mp2 -f mpegts",
       "-map 0:a:0 -c copy -f adts"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes segment = make(c.make, "a.ts");
    Bytes expected = make("-i {a.ts} " + c.extract, "a.raw");
    // Guards the comparison below: two empty outputs would be equal as well.
    ASSERT_GT(expected.size(), 10000u);
    SegmentRun result = run(segment, 1);
    // A whole segment ends with the I/O error status too, just as the cut one does further down,
    // so the status does not tell whether a segment was complete.
    EXPECT_EQ(result.status, TSDemux::AVCONTEXT_IO_ERROR);
    EXPECT_EQ(result.output, expected);  // the PES open at the end is there too
  }
}

TEST_F(DemuxTest, SegmentsAppendToOneOutput) {
  Bytes first = make("-f lavfi -i sine=frequency=440:duration=4 -c:a aac -f mpegts", "a.ts");
  Bytes expected = make("-i {a.ts} -map 0:a -c copy -f adts", "a.aac");
  // The output already holds one copy of the audio when the run starts, so the result has to be
  // that copy followed by a second one.
  Bytes twice = expected;
  twice.insert(twice.end(), expected.begin(), expected.end());
  EXPECT_EQ(run(first, 1, expected).output, twice);
  EXPECT_EQ(run(first, 0, {}).output, expected);  // 0 follows every programme
}

TEST_F(DemuxTest, BrokenAndForeignSegments) {
  Bytes segment = make("-f lavfi -i sine=frequency=440:duration=4 -c:a aac -f mpegts", "a.ts");
  Bytes whole = run(segment, 1).output;
  ASSERT_FALSE(whole.empty());

  // The segment's audio belongs to programme 1, as the run above shows. Asking for programme 2
  // reads to the end with the usual status and writes nothing.
  SegmentRun foreign = run(segment, 2);
  EXPECT_EQ(foreign.status, TSDemux::AVCONTEXT_IO_ERROR);
  EXPECT_TRUE(foreign.output.empty());

  // Cut inside a packet: what came before stays, the tail is missing.
  SegmentRun cut = run(Bytes(segment.begin(), segment.begin() + 188 * 60 + 77), 1);
  // The cut keeps 60 whole packets and 77 bytes of the next: 188 * 60 + 77 = 11357 bytes.
  EXPECT_EQ(cut.status, TSDemux::AVCONTEXT_IO_ERROR);
  ASSERT_FALSE(cut.output.empty());
  // The size check has to come first: it keeps the comparison below from running past the end of
  // the whole output.
  ASSERT_LT(cut.output.size(), whole.size());
  EXPECT_TRUE(std::equal(cut.output.begin(), cut.output.end(), whole.begin()));

  // The first two inputs run out of data, which is an I/O error. The third has plenty of bytes but
  // none is the sync byte 0x47, which gives a status of its own.
  struct Case {
    const char* name;
    Bytes bytes;
    int status;
  } cases[] = {
      {"empty", {}, TSDemux::AVCONTEXT_IO_ERROR},
      {"under 208 bytes", Bytes(segment.begin(), segment.begin() + 207), TSDemux::AVCONTEXT_IO_ERROR},
      {"no sync byte", Bytes(100000, 0x20), TSDemux::AVCONTEXT_TS_NOSYNC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SegmentRun result = run(c.bytes, 1);
    EXPECT_EQ(result.status, c.status);
    EXPECT_TRUE(result.output.empty());
  }
}

TEST_F(DemuxTest, ReadAtServesTheFileInWindows) {
  Bytes file(300000);
  // The quotient shifts the pattern, which would otherwise repeat every 256 bytes: byte 0 is 0 and
  // byte 256 is 1793 modulo 256, that is 1. A window filled from an offset that is wrong by 256 is
  // therefore noticed.
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + i / 251);
  ts_fixtures::writeFile(dir.path("in.bin"), file);
  FILE* input = std::fopen(dir.path("in.bin").c_str(), "rb");
  FILE* output = std::fopen(dir.path("out.bin").c_str(), "wb");
  {
    Demux demux(input, 1, output);
    // A request over the buffer's capacity is refused with null, and the reads below show that the
    // object still works after it.
    EXPECT_EQ(demux.read_at(0, Demux::kBufferCapacity + 1), nullptr);
    // The reads run in this order on one object, so each meets the state left by the previous one:
    // forward, backward, and after a refusal. The file ends at 300000, hence 299900 + 100 and
    // 168928 + 131072 are served, while 299900 + 101 is not served even in part.
    struct Read {
      uint64_t position;
      size_t n;
      bool served;
    } reads[] = {{0, 208, true},          {100, 188, true},      {131000, 208, true},   {50, 131072, true},
                 {299900, 100, true},     {299900, 101, false},  {10, 5, true},         {300000, 1, false},
                 {168928, 131072, true},  {5000000, 1, false}};
    for (const Read& r : reads) {
      SCOPED_TRACE(r.position);
      const unsigned char* got = demux.read_at(r.position, r.n);
      ASSERT_EQ(got != nullptr, r.served);
      if (got != nullptr) {
        EXPECT_EQ(std::memcmp(got, file.data() + r.position, r.n), 0);
      }
    }
  }
  std::fclose(input);
  std::fclose(output);
}

// The return value is 1 for a good segment and for an empty one, so a caller learns nothing from
// it about the audio written.
TEST_F(DemuxTest, DemuxTsSegmentAnswersOneAlways) {
  Bytes segment = make("-f lavfi -i sine=frequency=440:duration=2 -c:a aac -f mpegts", "a.ts");
  Bytes expected = make("-i {a.ts} -map 0:a -c copy -f adts", "a.aac");
  FILE* input = std::fopen(dir.path("a.ts").c_str(), "rb");
  FILE* output = std::fopen(dir.path("out.aac").c_str(), "wb");
  EXPECT_EQ(DemuxTsSegment(input, 1, output), 1);
  std::fclose(input);
  std::fclose(output);
  EXPECT_EQ(ts_fixtures::readFile(dir.path("out.aac")), expected);
  // Mode wb+ creates the file and allows reading, which gives an input that is at its end from the
  // start.
  FILE* empty = std::fopen(dir.path("empty.ts").c_str(), "wb+");
  FILE* sink = std::fopen(dir.path("sink.aac").c_str(), "wb");
  EXPECT_EQ(DemuxTsSegment(empty, 1, sink), 1);
  std::fclose(empty);
  std::fclose(sink);
  EXPECT_TRUE(ts_fixtures::readFile(dir.path("sink.aac")).empty());
}

}  // namespace
