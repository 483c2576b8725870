// The transport-stream filter over a download in memory: its output is the first audio stream
// as ffmpeg extracts it, one index record per frame on the 90 kHz clock, prebuffering finds
// times in it, and the ways a download ends (whole, cut, broken, stopped) give their results.
#include "streaming/MyBassFilters/MyBassFilteTs.h"

#include "platform/clock/slow_build.h"
#include "platform/tsdemux/tests/ts_fixtures.h"
#include "platform/wince/events.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using ts_fixtures::Bytes;

// The filter takes the path as wide text and the device root helpers take it as UTF-8; both
// constants have to name the same file.
const wchar_t kTsOutput[] = L"/Internal Card/RUNTIME/TMP/episode.aac";
const char kOutputUtf8[] = "/Internal Card/RUNTIME/TMP/episode.aac";

// The length includes the frame's header, so offset + length is where the next frame starts.
struct AdtsFrame {
  size_t offset;
  size_t length;
  uint32_t duration;  // 90 kHz ticks
};

// The frames of an ADTS file, read from their headers.
std::vector<AdtsFrame> adtsFrames(const Bytes& adts) {
  // The table has 13 rates for a 4-bit index. The last three entries are zero and are refused
  // below, before the division.
  static const int kRates[16] = {96000, 88200, 64000, 48000, 44100, 32000, 24000, 22050, 16000, 12000, 11025, 8000, 7350};
  std::vector<AdtsFrame> frames;
  for (size_t at = 0; at + 7 <= adts.size();) {
    const uint8_t* h = adts.data() + at;
    // The length is 13 bits spread over three bytes: two in byte 3, eight in byte 4 and three in
    // byte 5. The bytes 0x80, 0x03, 0x7F give 0 + 24 + 3 = 27.
    const size_t length = ((h[3] & 3u) << 11) | (h[4] << 3) | (h[5] >> 5);
    const int rate = kRates[(h[2] >> 2) & 0x0F];
    // One bad header empties the whole result, so a caller that compares counts fails at once. A
    // length under 7 has to be refused because a length of 0 would keep the loop at the same
    // place.
    if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0 || length < 7 || rate == 0) return {};
    // A frame has one to four blocks of 1024 samples. At 44100 Hz one block is 92160000 / 44100 =
    // 2089 ticks, rounded down. Even four blocks keep the product within 32 bits.
    frames.push_back({at, length, static_cast<uint32_t>(1024u * ((h[6] & 3u) + 1) * 90000 / rate)});
    at += length;
  }
  return frames;
}

// Collects log lines as the level, a space and the text. The filter has a worker thread besides
// the test's own, so writing and searching both take the lock.
class cLog {
public:
  // Being static, it gets its object through the context pointer that attach() registers.
  static void callback(int level, int, const char* text, void* context) {
    auto* self = static_cast<cLog*>(context);
    std::lock_guard<std::mutex> guard(self->m_lock);
    self->m_lines.push_back(std::to_string(level) + " " + text);
  }
  bool has(const std::string& line) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& l : m_lines)
      if (l == line) return true;
    return false;
  }
  bool hasPart(const std::string& part) {
    std::lock_guard<std::mutex> guard(m_lock);
    for (const std::string& l : m_lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_lines;
};

// A parent that reports the end of its bytes as BASS's buffered reading does (0, not -1), and
// may carry a user-break code: the worker then judges the end by position, length and break.
class cZeroAtEndFilter : public cMemoryFilter {
public:
  // The announced length is independent of the bytes given, which lets a test promise more than
  // will arrive.
  cZeroAtEndFilter(Bytes bytes, uint64_t announced, int breakCode)
      : cMemoryFilter(std::move(bytes)), m_breakCode(breakCode) {
    set_source_length(announced);
  }
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override {
    // Turns the end, a negative answer, into 0 and passes the rest on unchanged.
    const int64_t got = cMemoryFilter::read_provider(buffer, length, limit);
    return got < 0 ? 0 : got;
  }
  int self_break_code() override { return m_breakCode; }

private:
  int m_breakCode;
};

// Waits, with a bound, until the condition holds.
bool waitUntil(const std::function<bool()>& condition) {
  // A steady clock keeps the limit correct when the wall clock is set. On expiry the function
  // returns false, so the caller's assertion fails and the test does not hang.
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(30));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// If the open fails, the fields after it keep these defaults, which is why tests check open first.
struct Outcome {
  int open = 0;
  int state = 0;
  MyBassFilterWorkerResult result = eResultNotRunning;
  Bytes output;  // as read through read_provider
  Bytes file;    // the output file itself
  std::vector<AdsIf2::IndexRecord> records;
};

class MyBassFilteTsTest : public ::testing::Test {
protected:
  void SetUp() override { root.makeDir("/Internal Card/RUNTIME/TMP"); }

  Bytes make(const std::string& args, const std::string& name) {
    EXPECT_TRUE(dir.ffmpeg(args + " {" + name + "}"));
    return ts_fixtures::readFile(dir.path(name));
  }
  // Writes a.ts, the file that extractAdts() reads. The pair has to be called in this order, with
  // no other a.ts made in between.
  Bytes makeAacTs(int seconds) {
    return make("-f lavfi -i sine=frequency=440:duration=" + std::to_string(seconds) + " -c:a aac -f mpegts", "a.ts");
  }
  Bytes extractAdts() { return make("-i {a.ts} -map 0:a:0 -c copy -f adts", "a.aac"); }

  // An eight-second AAC transport stream, its audio as ffmpeg extracts it, and the filter over a
  // source that gets the stream as the test appends it.
  struct sAacTsRun {
    Bytes input;
    Bytes expected;
    // The source is declared ahead of the filter that points to it, so the filter is destroyed
    // first.
    cMemoryFilter source;
    MyBassFilteTs ts;
  };
  // Opens while the source is still empty, so the worker starts out waiting and the test decides
  // when bytes arrive.
  bool openOverAacTs(sAacTsRun& run) {
    run.input = makeAacTs(8);
    run.expected = extractAdts();
    attach(run.ts, run.source);
    return run.ts.open_downloader() == eStateOpened;
  }

  void attach(MyBassFilteTs& ts, MyBassFilterBase& parent) {
    // Parent, output path and log are all set before the open, which needs the path to create the
    // file and may already write to the log.
    ts.set_parent(&parent);
    ts.set_output_file(kTsOutput);
    ts.set_log_callback(&cLog::callback, &log);
  }

  // Everything the filter serves, in requests of `request` bytes, until it answers -1.
  static Bytes readAll(MyBassFilteTs& ts, uint32_t request = 4096) {
    Bytes all;
    Bytes buffer(request);
    // Only -1 ends the loop. A 0 would mean that a read returned without data and without the end,
    // which is counted as a failure.
    for (int64_t got; (got = ts.read_provider(buffer.data(), request, 0)) != -1;) {
      EXPECT_GT(got, 0);
      all.insert(all.end(), buffer.begin(), buffer.begin() + got);
    }
    return all;
  }

  static std::vector<AdsIf2::IndexRecord> records(MyBassFilteTs& ts) {
    // The count is taken once and each record up to it has to be available.
    std::vector<AdsIf2::IndexRecord> all(ts.index_count());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(ts.index_record(i, &all[i]));
    return all;
  }

  // Opens the filter over a parent, waits for the chain and reads what the filter serves.
  Outcome run(MyBassFilterBase& parent) {
    // The filter lives inside this function, so it is gone before the parent that the caller owns.
    Outcome outcome;
    MyBassFilteTs ts;
    attach(ts, parent);
    outcome.open = ts.open_downloader();
    if (outcome.open != eStateOpened) return outcome;
    // Waiting comes first, so the result is final and the reads below find the whole output.
    outcome.state = ts.wait_downloader(INFINITE);
    outcome.result = ts.worker_result();
    outcome.output = readAll(ts);
    outcome.records = records(ts);
    ts.close_downloader();
    // The file is read after the close and before its deletion. It is kept apart from the served
    // bytes so that tests can compare the two.
    const std::string file = root.readFile(kOutputUtf8);
    outcome.file.assign(file.begin(), file.end());
    ts.delete_tmp_files();
    EXPECT_FALSE(root.exists(kOutputUtf8));
    return outcome;
  }
  Outcome runWhole(const Bytes& input) {
    // The source has its full content from the start, so this covers the end of a download but not
    // its growth.
    cMemoryFilter source(input);
    return run(source);
  }

  cTempDeviceRoot root;
  ts_fixtures::cFixtureDir dir;
  cLog log;
};

TEST_F(MyBassFilteTsTest, DeliversTheFirstAudioStreamAsFfmpegExtractsIt) {
  const std::string sine = "-f lavfi -i sine=frequency=440:duration=6 ";
  const std::string video = "-f lavfi -i testsrc=size=160x120:rate=10:duration=6 -map 0 -map 1 ";
  struct Case {
    const char* name;
    std::string make;
    std::string extract;
    bool adts;
  } cases[] = {
      {"aac", sine + "-c:a aac -f mpegts", "-map 0:a -c copy -f adts", true},
      {"aac in m2ts packets", sine + "-c:a aac -mpegts_m2ts_mode 1 -f mpegts", "-map 0:a -c copy -f adts", true},
      {"aac beside h264", sine + video + "-c:a aac -c:v libx264 -f mpegts", "-map 0:a -c copy -f adts", true},
      {"aac beside a second audio stream", sine + "-map 0:a -map 0:a -c:a:0 aac -c:a:1 mp2 -f mpegts",
       "-map 0:a:0 -c copy -f adts", true},
      {"mp3 beside mpeg2video", sine + video + "-c:a libmp3lame -c:v mpeg2video -f mpegts",
       "-map 0:a -c copy -f mp3 -write_xing 0 -id3v2_version 0", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case replaces a.ts, and the extraction reads the one just made.
    Bytes input = make(c.make, "a.ts");
    Bytes expected = make("-i {a.ts} " + c.extract, "a.raw");
    ASSERT_GT(expected.size(), 10000u);
    Outcome outcome = runWhole(input);
    ASSERT_EQ(outcome.open, eStateOpened);
    EXPECT_EQ(outcome.state, eStateSucceeded);
    EXPECT_EQ(outcome.result, eResultFinished);
    // Whole, the last frames of the PES still open at the end included, and the tail shorter
    // than one request served once the worker has ended.
    EXPECT_EQ(outcome.output, expected);
    EXPECT_EQ(outcome.file, expected);
    ASSERT_FALSE(outcome.records.empty());
    // The records have to cover the output without gaps or overlaps: each starts where the
    // previous one ended, and the last ends at the file's size.
    uint64_t offset = 0;
    for (size_t i = 0; i < outcome.records.size(); ++i) {
      EXPECT_EQ(outcome.records[i].offset, offset);
      offset += outcome.records[i].length;
      if (i > 0) {
        // Strictly greater: two frames with the same time would make a search by time ambiguous.
        EXPECT_GT(outcome.records[i].timestamp, outcome.records[i - 1].timestamp);
      }
    }
    EXPECT_EQ(offset, expected.size());
    // The mp3 case is left out because its frames have no ADTS headers to parse.
    if (c.adts) {
      // One record per frame, its length and its duration on the 90 kHz clock.
      std::vector<AdtsFrame> frames = adtsFrames(expected);
      ASSERT_EQ(outcome.records.size(), frames.size());
      for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(outcome.records[i].length, frames[i].length);
        EXPECT_EQ(outcome.records[i].duration, frames[i].duration);
      }
    }
  }
  // The log collects the lines of all cases, so this shows that the information was written at
  // least once. The leading 5 is the level that cLog puts in front.
  EXPECT_TRUE(log.has("5 SVRAPI: == MyBassFilteTs::show_stream_info == "));
  EXPECT_TRUE(log.has("5 SVRAPI:   Codec name     : aac"));
  EXPECT_TRUE(log.has("5 SVRAPI:   Sample rate    : 44100"));
}

TEST_F(MyBassFilteTsTest, FollowsADownloadThatGrowsSlowly) {
  sAacTsRun run;
  ASSERT_TRUE(openOverAacTs(run));
  auto& [input, expected, source, ts] = run;
  // Pieces of 1000 bytes do not match the packets: 1000 is five packets of 188 and 60 bytes over,
  // so the worker keeps meeting packets of which just a part has arrived.
  std::thread download([&] {
    for (size_t at = 0; at < input.size(); at += 1000) {
      source.append(input.data() + at, std::min<size_t>(1000, input.size() - at));
      std::this_thread::yield();
    }
    source.finish();
  });
  // Read while it arrives, in requests that do not divide the output.
  Bytes output = readAll(ts, 3001);
  download.join();
  EXPECT_EQ(output, expected);
  EXPECT_EQ(ts.wait_downloader(INFINITE), eStateSucceeded);
  EXPECT_EQ(ts.index_count(), adtsFrames(expected).size());
  EXPECT_EQ(ts.bytes_written(), expected.size());
  ts.close_downloader();
  EXPECT_EQ(ts.state(), eStateClosed);
  ts.delete_tmp_files();
}

TEST_F(MyBassFilteTsTest, PrebufferingToATimePositionsAtTheNextFrame) {
  Bytes input = makeAacTs(8);
  Bytes expected = extractAdts();
  std::vector<AdtsFrame> frames = adtsFrames(expected);
  ASSERT_GT(frames.size(), 100u);
  // Covers the special value 0, a time within the first frames, and two times that lie well inside
  // the stream.
  for (uint32_t startMs : {0u, 40u, 3000u, 5500u}) {
    SCOPED_TRACE(startMs);
    cMemoryFilter source;
    MyBassFilteTs ts;
    attach(ts, source);
    ASSERT_EQ(ts.open_downloader(), eStateOpened);
    // The data arrives while the test already asks for the start time, so prebuffer_to() may have
    // to wait for the frame it needs.
    std::thread download([&] {
      for (size_t at = 0; at < input.size(); at += 4096) source.append(input.data() + at, std::min<size_t>(4096, input.size() - at));
      source.finish();
    });
    // The frame during which the start time falls is skipped: playback begins after it.
    size_t expectedOffset = 0;
    // For 40 ms the target is 3600 ticks. With frames of 2089 the sums are 2089 and 4178; the
    // second passes the target, so playback begins at the third frame. A start time of 0 skips
    // nothing.
    if (startMs != 0) {
      const uint64_t target = uint64_t{startMs} * 90000 / 1000;
      uint64_t sum = 0;
      for (const AdtsFrame& frame : frames) {
        sum += frame.duration;
        if (sum > target) {
          expectedOffset = frame.offset + frame.length;
          break;
        }
      }
    }
    EXPECT_TRUE(ts.prebuffer_to(startMs));
    EXPECT_EQ(ts.base_offset(), expectedOffset);
    // Starts at 1 so that a call which leaves it untouched is noticed when the expected offset is
    // 0.
    uint64_t position = 1;
    EXPECT_TRUE(ts.tellg_provider(&position));
    EXPECT_EQ(position, expectedOffset);
    // Frame 3 serves here just for a plausible request size; the bytes are compared at the
    // expected offset.
    Bytes head(frames[3].length);
    ASSERT_EQ(ts.read_provider(head.data(), static_cast<uint32_t>(head.size()), 0), static_cast<int64_t>(head.size()));
    EXPECT_TRUE(std::equal(head.begin(), head.end(), expected.begin() + static_cast<ptrdiff_t>(expectedOffset)));
    download.join();
    EXPECT_EQ(ts.wait_downloader(INFINITE), eStateSucceeded);
    // A seek back to the start reads the first frame.
    ASSERT_TRUE(ts.seek_provider(0));
    ASSERT_EQ(ts.read_provider(head.data(), 7, 0), 7);
    EXPECT_TRUE(std::equal(head.begin(), head.begin() + 7, expected.begin()));
    ts.close_downloader();
    ts.delete_tmp_files();
  }
}

TEST_F(MyBassFilteTsTest, TheEndOfTheDownloadDecidesTheResult) {
  Bytes whole = makeAacTs(4);
  Bytes expected = extractAdts();
  // Made under another name, so a.ts stays as it is; the audio was extracted before this anyway.
  Bytes videoOnly = make("-f lavfi -i testsrc=size=160x120:rate=10:duration=2 -c:v mpeg2video -f mpegts", "v.ts");
  Bytes badAdaptation = whole;
  // Packet 40 claims an adaptation field longer than the packet.
  badAdaptation[188 * 40 + 3] |= 0x30;
  // After the 4-byte header and the length byte a packet has 183 bytes left, so 200 cannot fit.
  // The bits set above announce an adaptation field followed by a payload.
  badAdaptation[188 * 40 + 4] = 200;

  enum eOutput { eWhole, ePrefix, eEmpty };
  struct Case {
    const char* name;
    // Each parent is built when its case runs. The lambdas refer to the byte arrays above, which
    // have to live as long as the table.
    std::function<std::unique_ptr<MyBassFilterBase>()> parent;
    // A parent that ends with a negative answer gives a finished result even when the last packet
    // is cut. One that ends with 0 is measured against its announced length: 1000 bytes missing
    // are bad input, unless a break code is set, which makes it a stop.
    MyBassFilterWorkerResult result;
    int state;
    eOutput output;
  } cases[] = {
      {"whole", [&] { return std::make_unique<cMemoryFilter>(whole); }, eResultFinished, eStateSucceeded, eWhole},
      {"cut inside a packet",
       [&] { return std::make_unique<cMemoryFilter>(Bytes(whole.begin(), whole.begin() + 188 * 200 + 77)); },
       eResultFinished, eStateSucceeded, ePrefix},
      {"empty", [&] { return std::make_unique<cMemoryFilter>(Bytes{}); }, eResultErrorBadInputData,
       eStateBadInputData, eEmpty},
      {"under 208 bytes", [&] { return std::make_unique<cMemoryFilter>(Bytes(whole.begin(), whole.begin() + 207)); },
       eResultErrorBadInputData, eStateBadInputData, eEmpty},
      {"a programme without audio", [&] { return std::make_unique<cMemoryFilter>(videoOnly); },
       eResultErrorBadInputData, eStateBadInputData, eEmpty},
      {"no sync byte", [&] { return std::make_unique<cMemoryFilter>(Bytes(100000, 0x20)); },
       eResultErrorBadInputData, eStateBadInputData, eEmpty},
      {"adaptation field beyond the packet", [&] { return std::make_unique<cMemoryFilter>(badAdaptation); },
       eResultErrorBadInputData, eStateBadInputData, ePrefix},
      {"end at the announced length", [&] { return std::make_unique<cZeroAtEndFilter>(whole, whole.size(), 0); },
       eResultFinished, eStateSucceeded, eWhole},
      {"end before the announced length",
       [&] { return std::make_unique<cZeroAtEndFilter>(whole, whole.size() + 1000, 0); }, eResultErrorBadInputData,
       eStateBadInputData, ePrefix},
      {"end after a user break", [&] { return std::make_unique<cZeroAtEndFilter>(whole, whole.size() + 1000, 4); },
       eResultStopped, eStateInterrupted, ePrefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<MyBassFilterBase> parent = c.parent();
    Outcome outcome = run(*parent);
    ASSERT_EQ(outcome.open, eStateOpened);
    EXPECT_EQ(outcome.result, c.result);
    EXPECT_EQ(outcome.state, c.state);
    // Whatever ended the worker, the reader gets everything that was written before, so served
    // bytes and file agree in all cases.
    EXPECT_EQ(outcome.output, outcome.file);
    switch (c.output) {
      case eWhole:
        EXPECT_EQ(outcome.file, expected);
        break;
      case ePrefix:
        // What was written until then stays playable: whole frames of the start.
        EXPECT_LT(outcome.file.size(), expected.size());
        // The check of the size above keeps this comparison inside the expected bytes.
        EXPECT_TRUE(std::equal(outcome.file.begin(), outcome.file.end(), expected.begin()));
        break;
      case eEmpty:
        EXPECT_TRUE(outcome.file.empty());
        EXPECT_TRUE(outcome.records.empty());
        break;
    }
  }
}

TEST_F(MyBassFilteTsTest, StopEndsTheWorkerAtTheNextPacket) {
  sAacTsRun run;
  ASSERT_TRUE(openOverAacTs(run));
  auto& [input, expected, source, ts] = run;
  source.append(input.data(), input.size() / 2);
  // Makes sure that the worker has really written frames before it is stopped; otherwise the test
  // could pass with an empty file.
  ASSERT_TRUE(waitUntil([&] { return ts.index_count() > 10; }));
  // The event is set while the second half is still held back, so the worker cannot reach the end
  // of the input before it could notice the stop.
  SetEvent(ts.stop_event());
  source.append(input.data() + input.size() / 2, input.size() - input.size() / 2);
  source.finish();
  EXPECT_EQ(ts.wait_downloader(INFINITE), eStateInterrupted);
  EXPECT_EQ(ts.worker_result(), eResultStopped);
  // The interruption is recorded by the wait, which moves the state from opened to interrupted
  // according to the worker's result.
  EXPECT_TRUE(log.has("5 SVRAPI: MyBassFilteTs::self_wait_downloader(ts): WorkerResult ResultStopped, state Opened->Interrupted"));
  const std::string text = root.readFile(kOutputUtf8);
  const Bytes file(text.begin(), text.end());
  // Frames written before the stop stay in the file and are an exact beginning of the full audio.
  EXPECT_LT(file.size(), expected.size());
  EXPECT_TRUE(std::equal(file.begin(), file.end(), expected.begin()));
  ts.close_downloader();
  ts.delete_tmp_files();
}

TEST_F(MyBassFilteTsTest, OpeningFailsWithoutAnOutputFile) {
  // Neither path can be opened for output: one is empty and the other names a directory that does
  // not exist.
  for (const wchar_t* path : {L"", L"/Internal Card/RUNTIME/NOWHERE/x.aac"}) {
    cMemoryFilter source(makeAacTs(1));
    MyBassFilteTs ts;
    attach(ts, source);
    ts.set_output_file(path);
    EXPECT_EQ(ts.open_downloader(), eStateIoError);
    EXPECT_EQ(ts.state(), eStateIoError);
    EXPECT_EQ(ts.worker_thread(), nullptr);
    int64_t got = 0;
    unsigned char byte;
    // Without a worker no output can come, so the read has to answer -1 at once instead of
    // waiting.
    got = ts.read_provider(&byte, 1, 0);
    EXPECT_EQ(got, -1);
  }
  // Checked after the loop because the log spans both rounds; only the second path has a name to
  // look for.
  EXPECT_TRUE(log.hasPart("1 SVRAPI: MyBassFilteTs::self_open_downloader: could not open TS temporary file "
                          "/Internal Card/RUNTIME/NOWHERE/x.aac for read. WIN32 error "));
}

TEST_F(MyBassFilteTsTest, ARequestOverTheBufferGetsNull) {
  MyBassFilteTs ts;
  // The filter has no parent and was not opened. The size of the request alone leads to null.
  EXPECT_EQ(ts.read_at(0, MyBassFilteTs::kReadBufferCapacity + 1), nullptr);
  // With nothing opened or announced the length is 0; an announced length is then returned as it
  // is.
  EXPECT_EQ(ts.length_provider(), 0u);
  ts.set_source_length(123456);
  EXPECT_EQ(ts.length_provider(), 123456u);  // the download's length, announced
  EXPECT_EQ(ts.index_time_base(), 90000u);
}

// A stream that hands out packets of given durations, as a demultiplexer with other parsers
// could.
class cDurationStream : public TSDemux::ElementaryStream {
public:
  explicit cDurationStream(std::vector<uint64_t> durations)
      : ElementaryStream(0x100, 0x0F, "aac"), m_durations(std::move(durations)) {
    std::vector<unsigned char> bytes(m_durations.size(), 0x55);
    // The bytes have to go through a complete PES before parse() can find them in the base class's
    // buffer.
    startPes(0, 0);
    appendPes(bytes.data(), bytes.size());
    completePes();
  }

protected:
  bool parse(TSDemux::STREAM_PKT* pkt) override {
    // There is one byte for each duration, so the base class's read position also serves as the
    // index into the list. Advancing it is what ends the stream.
    if (mConsumed >= mData.size()) return false;
    pkt->data = mData.data() + mConsumed;
    pkt->size = 1;
    pkt->duration = m_durations[mConsumed++];
    return true;
  }

private:
  std::vector<uint64_t> m_durations;
};

class cPacketProbe : public MyBassFilteTs {
public:
  using MyBassFilteTs::take_packet;
};

TEST(MyBassFilteTsDurations, DurationsOverTwoSecondsCountAsNone) {
  // Two seconds on the 90 kHz clock are 180000 ticks. Exactly that is kept, one tick more becomes
  // 0, and so does 2^40, which would not fit in 32 bits.
  cDurationStream stream({0, 2089, 180000, 180001, uint64_t{1} << 40});
  cPacketProbe probe;
  std::vector<uint64_t> durations;
  TSDemux::STREAM_PKT pkt;
  while (probe.take_packet(&stream, &pkt)) durations.push_back(pkt.duration);
  EXPECT_EQ(durations, (std::vector<uint64_t>{0, 2089, 180000, 0, 0}));
  // A missing stream is answered like an exhausted one, with false.
  EXPECT_FALSE(probe.take_packet(nullptr, &pkt));
}

}  // namespace
