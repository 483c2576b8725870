// The demultiplexer over ffmpeg-made transport streams in memory: every packet size, AAC and
// MPEG-audio frames with time stamps, stream registration by codec, and broken packets.
#include "platform/tsdemux/tsdemux.h"
#include "platform/tsdemux/tests/ts_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using ts_fixtures::Bytes;

// Serves the stream from memory, handing out null once fewer than n bytes remain. The largest
// request is recorded so tests can hold the demultiplexer to reads of 208 bytes.
class cMemorySource : public TSDemux::TSDemuxer {
public:
  explicit cMemorySource(Bytes bytes) : mBytes(std::move(bytes)) {}
  const unsigned char* read_at(uint64_t position, size_t n) override {
    largestRequest = std::max(largestRequest, n);
    if (position > mBytes.size() || mBytes.size() - position < n) return nullptr;
    return mBytes.data() + position;
  }
  size_t largestRequest = 0;

private:
  Bytes mBytes;
};

struct Frame {
  uint16_t pid;
  Bytes bytes;
  uint64_t pts;
  uint64_t duration;
};

// status is the resync result that ended the loop, AVCONTEXT_IO_ERROR being the normal end of
// input; headerResults holds one entry per packet processed.
struct DemuxRun {
  int status = 0;
  std::vector<Frame> frames;
  std::vector<std::string> codecs;  // of the registered streams, in PID order
  std::vector<int> headerResults;
  size_t largestRequest = 0;
  int packetSize = 0;
};

// The caller's loop, delivering every registered stream and the PES open at the end.
DemuxRun demux(const Bytes& ts, uint16_t programme = 0) {
  cMemorySource source(ts);
  TSDemux::AVContext context(&source, 0, programme);
  DemuxRun run;
  auto drain = [&](TSDemux::ElementaryStream* stream) {
    TSDemux::STREAM_PKT pkt;
    // Bytes are copied because pkt.data points into the stream's buffer, which the next
    // completePes rearranges.
    while (stream->nextStreamPacket(&pkt))
      run.frames.push_back({pkt.pid, Bytes(pkt.data, pkt.data + pkt.size), pkt.pts, pkt.duration});
  };
  while ((run.status = context.resync()) == TSDemux::AVCONTEXT_CONTINUE) {
    int result = context.processPacketHeader();
    run.headerResults.push_back(result);
    // Draining comes before the payload: processPayload may replace or erase streams, and frames
    // still inside would go with them.
    if (context.hasStreamData()) drain(context.currentStream());
    if (context.hasPayload() && context.processPayload() == TSDemux::AVCONTEXT_PROGRAM_CHANGE) {
      // The list is built afresh on each change, as earlier streams may be gone; starting delivery
      // again on one already running has no effect.
      run.codecs.clear();
      for (TSDemux::ElementaryStream* stream : context.streams()) {
        run.codecs.push_back(stream->codecName());
        context.startDelivery(stream->pid);
      }
    }
    // Only the header's result decides: a full packet is skipped unless the header was bad, in
    // which case sync is sought from the next byte.
    if (result == TSDemux::AVCONTEXT_TS_ERROR) context.advanceByte();
    else context.advancePacket();
  }
  for (TSDemux::ElementaryStream* stream : context.streams()) {
    // No further unit start closes the last PES, so it is completed by hand.
    stream->completePes();
    drain(stream);
  }
  run.largestRequest = source.largestRequest;
  run.packetSize = context.packetSize();
  return run;
}

Bytes joined(const std::vector<Frame>& frames) {
  Bytes all;
  for (const Frame& frame : frames) all.insert(all.end(), frame.bytes.begin(), frame.bytes.end());
  return all;
}

class TsDemuxTest : public ::testing::Test {
protected:
  ts_fixtures::cFixtureDir dir;
};

TEST_F(TsDemuxTest, AacFramesEqualFfmpegsAdtsAtEveryPacketSize) {
  ASSERT_TRUE(dir.ffmpeg("-f lavfi -i sine=frequency=440:duration=10 -c:a aac -f mpegts {a.ts}"));
  ASSERT_TRUE(dir.ffmpeg("-f lavfi -i sine=frequency=440:duration=10 -c:a aac -mpegts_m2ts_mode 1 -f mpegts {m.ts}"));
  // Copying the same audio out of the container gives the reference: the joined frames must match
  // it byte for byte.
  ASSERT_TRUE(dir.ffmpeg("-i {a.ts} -map 0:a -c copy -f adts {a.aac}"));
  Bytes expected = ts_fixtures::readFile(dir.path("a.aac"));
  Bytes ts = ts_fixtures::readFile(dir.path("a.ts"));
  ASSERT_GT(expected.size(), 10000u);
  // The 192-byte case needs ffmpeg's M2TS mode; 204 and 208 are the 188-byte stream with trailers
  // added, so those three share the same packets.
  struct Case {
    int size;
    Bytes ts;
  } cases[] = {{188, ts},
               {192, ts_fixtures::readFile(dir.path("m.ts"))},
               {204, ts_fixtures::withPacketSize(ts, 204)},
               {208, ts_fixtures::withPacketSize(ts, 208)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    DemuxRun run = demux(c.ts);
    EXPECT_EQ(run.status, TSDemux::AVCONTEXT_IO_ERROR);
    EXPECT_EQ(run.packetSize, c.size);
    EXPECT_LE(run.largestRequest, 208u);
    EXPECT_EQ(run.codecs, std::vector<std::string>{"aac"});
    ASSERT_FALSE(run.frames.empty());
    EXPECT_EQ(joined(run.frames), expected);
    // 1024 samples at 44.1 kHz; stamps follow the PES headers within rounding.
    uint64_t first = run.frames[0].pts;
    ASSERT_NE(first, TSDemux::PTS_UNSET);
    for (size_t i = 0; i < run.frames.size(); ++i) {
      // 1024 * 90000 / 44100 is 2089.8, cut to 2089. Adding up cut durations would fall about 340
      // ticks behind over some 430 frames, so the stamps are held to the exact value within 2.
      EXPECT_EQ(run.frames[i].duration, 2089u);
      double exact = static_cast<double>(first) + static_cast<double>(i) * 1024.0 * 90000.0 / 44100.0;
      EXPECT_NEAR(static_cast<double>(run.frames[i].pts), exact, 2.0) << i;
    }
  }
}

TEST_F(TsDemuxTest, MpegAudioFramesBesideVideo) {
  // expectedCodec follows the stream type, not the layer: MP3 at 44.1 kHz and MP2 at 48 kHz are
  // both named mp1, and the half-rate MP3 mp2. Durations come to 2351, 2160 and 2351 ticks, the
  // last from 576 samples a frame.
  struct Case {
    const char* codec;
    const char* ffmpegAudio;
    const char* rawFormat;
    const char* video;
    const char* expectedCodec;
    uint64_t duration;
  } cases[] = {
      {"mp3", "-c:a libmp3lame -ar 44100", "mp3 -write_xing 0 -id3v2_version 0", "libx264", "mp1", 1152u * 90000 / 44100},
      {"mp2", "-c:a mp2 -ar 48000", "mp2", "mpeg2video", "mp1", 1152u * 90000 / 48000},
      {"mp3 at 22.05 kHz", "-c:a libmp3lame -ar 22050", "mp3 -write_xing 0 -id3v2_version 0", "libx264", "mp2",
       576u * 90000 / 22050},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.codec);
    ASSERT_TRUE(dir.ffmpeg(std::string("-f lavfi -i sine=frequency=440:duration=10 ") +
                           "-f lavfi -i testsrc=size=160x120:rate=10:duration=10 -map 0 -map 1 " + c.ffmpegAudio +
                           " -c:v " + c.video + " -f mpegts {av.ts}"));
    ASSERT_TRUE(dir.ffmpeg(std::string("-i {av.ts} -map 0:a -c copy -f ") + c.rawFormat + " {a.raw}"));
    DemuxRun run = demux(ts_fixtures::readFile(dir.path("av.ts")));
    EXPECT_EQ(run.status, TSDemux::AVCONTEXT_IO_ERROR);
    ASSERT_EQ(run.codecs.size(), 2u);
    EXPECT_EQ(run.codecs[0], c.expectedCodec);
    EXPECT_EQ(run.codecs[1], std::string(c.video) == "libx264" ? "h264" : "mpeg2video");
    std::vector<Frame> audio;
    // Audio is mapped first, so ffmpeg gives it PID 0x100 and the codec list shows it before the
    // video.
    for (const Frame& frame : run.frames)
      if (frame.pid == 0x100) audio.push_back(frame);
    ASSERT_FALSE(audio.empty());
    EXPECT_EQ(joined(audio), ts_fixtures::readFile(dir.path("a.raw")));
    for (const Frame& frame : audio) EXPECT_EQ(frame.duration, c.duration);
    EXPECT_GT(run.frames.size(), audio.size());  // video PES delivered whole, unparsed
  }
}

TEST_F(TsDemuxTest, ProgrammeFilterFollowsOnlyTheChosenProgramme) {
  ASSERT_TRUE(dir.ffmpeg("-f lavfi -i sine=frequency=440:duration=2 -c:a aac -mpegts_service_id 7 -f mpegts {a.ts}"));
  Bytes ts = ts_fixtures::readFile(dir.path("a.ts"));
  // Programme 1 is absent from the PAT, so no PMT is followed and the run ends without streams.
  DemuxRun other = demux(ts, 1);
  EXPECT_EQ(other.status, TSDemux::AVCONTEXT_IO_ERROR);
  EXPECT_TRUE(other.codecs.empty());
  EXPECT_TRUE(other.frames.empty());
  DemuxRun chosen = demux(ts, 7);
  EXPECT_EQ(chosen.codecs, std::vector<std::string>{"aac"});
  EXPECT_FALSE(chosen.frames.empty());
}

TEST_F(TsDemuxTest, BrokenInput) {
  ASSERT_TRUE(dir.ffmpeg("-f lavfi -i sine=frequency=440:duration=2 -c:a aac -f mpegts {a.ts}"));
  Bytes ts = ts_fixtures::readFile(dir.path("a.ts"));
  size_t whole = joined(demux(ts).frames).size();

  // A lost packet on the audio PID: the counter jumps, the partial PES goes, the rest follows.
  size_t audioPacket = 0;
  int seen = 0;
  // Picks the 20th audio packet, which cannot lie at offset 0, so 0 means it was not found.
  for (size_t at = 0; at + 188 <= ts.size(); at += 188)
    if ((((ts[at + 1] & 0x1F) << 8) | ts[at + 2]) == 0x100 && ++seen == 20) audioPacket = at;
  ASSERT_NE(audioPacket, 0u);
  Bytes lost = ts;
  lost.erase(lost.begin() + static_cast<ptrdiff_t>(audioPacket), lost.begin() + static_cast<ptrdiff_t>(audioPacket + 188));
  DemuxRun gap = demux(lost);
  // The gap itself, then the packets of the broken PES until the next unit start.
  EXPECT_GE(std::count(gap.headerResults.begin(), gap.headerResults.end(), TSDemux::AVCONTEXT_DISCONTINUITY), 1);
  size_t gapBytes = joined(gap.frames).size();
  EXPECT_LT(gapBytes, whole);
  EXPECT_GT(gapBytes, whole / 2);
  // Each frame must still begin with the ADTS sync byte, which a fragment from the middle of a
  // frame would normally fail.
  for (const Frame& frame : gap.frames) EXPECT_EQ(frame.bytes[0], 0xFF);

  // An adaptation field longer than the packet: a transport-stream error, then resync.
  Bytes longField = ts;
  // Sets both control bits, adaptation field and payload, and keeps the counter in the low half.
  // Length 190 then puts the payload at 5 + 190 = 195, past the 188 bytes.
  longField[audioPacket + 3] = static_cast<uint8_t>((longField[audioPacket + 3] & 0x0F) | 0x30);
  longField[audioPacket + 4] = 190;
  DemuxRun error = demux(longField);
  EXPECT_EQ(std::count(error.headerResults.begin(), error.headerResults.end(), TSDemux::AVCONTEXT_TS_ERROR), 1);
  EXPECT_EQ(error.status, TSDemux::AVCONTEXT_IO_ERROR);
  EXPECT_FALSE(error.frames.empty());

  // Garbage first: the size is found after it.
  Bytes lead(1000 + ts.size(), 0x12);
  std::copy(ts.begin(), ts.end(), lead.begin() + 1000);
  EXPECT_EQ(joined(demux(lead).frames).size(), whole);

  // 207 bytes fall one short of the read in detectPacketSize. 70000 zero bytes outlast the
  // 65536-byte search, so it ends without sync before the input does. The cut stream leaves 100
  // bytes, too few for resync's 188-byte read.
  struct Case {
    const char* name;
    Bytes bytes;
    int status;
  } cases[] = {
      {"empty", {}, TSDemux::AVCONTEXT_IO_ERROR},
      {"under 208 bytes", Bytes(ts.begin(), ts.begin() + 207), TSDemux::AVCONTEXT_IO_ERROR},
      {"no sync byte", Bytes(70000, 0x00), TSDemux::AVCONTEXT_TS_NOSYNC},
      {"cut packet", Bytes(ts.begin(), ts.begin() + 188 * 40 + 100), TSDemux::AVCONTEXT_IO_ERROR},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DemuxRun run = demux(c.bytes);
    EXPECT_EQ(run.status, c.status);
    EXPECT_LE(run.largestRequest, 208u);
  }
}

}  // namespace
