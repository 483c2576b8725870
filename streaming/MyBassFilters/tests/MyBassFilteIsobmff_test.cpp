// The MP4 filter in a chain (memory source, MP4 filter, pass-through filter): frames from the
// run's size fields with headers from the track, the length estimate and the real length,
// starting inside a frame, stopping inside a segment, the last frames after the worker's end,
// files without a segment index, broken input, and ffmpeg's own ADTS copy of ffmpeg-made files
// frame for frame.
#include "streaming/MyBassFilters/MyBassFilteIsobmff.h"

#include "platform/bass/tests/bass_test_support.h"
#include "platform/wince/events.h"
#include "streaming/MyBassFilters/MyBassFilterNull.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"
#include "streaming/bassfc/tests/mp4_fixture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace mp4_fixture;
using Bytes = std::vector<uint8_t>;

// The filter gets this path as wide text; the tests read the same file through the temporary
// device root by its narrow form.
const wchar_t kOutput[] = L"/Internal Card/RUNTIME/TMP/episode.aac";

// The frames the filter should write for a hand-made file: a header of the fixed values (no
// track config) and the sample's bytes.
Bytes expectedFrames(const sFile& file)
{
  // Walks the samples in file order. The length put in a header counts the header too: a sample of
  // 20 bytes announces 27.
  Bytes out;
  for (size_t s = 0; s < file.segments.size(); ++s) {
    const sSegment& segment = file.segments[s];
    for (size_t k = 0; k < segment.sizes.size(); ++k) {
      uint8_t header[kAdtsHeaderSize];
      writeAdtsHeader(header, segment.sizes[k] + kAdtsHeaderSize, sAdtsConfig());
      out.insert(out.end(), header, header + kAdtsHeaderSize);
      for (size_t i = 0; i < segment.sizes[k]; ++i) out.push_back(sampleByte(int(s), int(k), i));
    }
  }
  return out;
}

// The casts to uint8_t come before the widening: where char is signed, a byte such as 0xF0 would
// otherwise fill the upper bits with ones.
uint32_t be32At(const std::string& bytes, size_t at)
{
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// Ten frames of 100 ms (4410 ticks at 44100) per segment; sizes vary so that frames differ.
sSegment tenFrames(uint32_t base)
{
  // For base 20 the samples are 20 to 29 bytes, 245 together, and with ten headers of 7 bytes they
  // make 315 bytes of output. Later tests use these sums: base 30 gives 415 and base 40 gives 515.
  sSegment segment;
  for (uint32_t k = 0; k < 10; ++k) segment.sizes.push_back(base + k);
  segment.duration = 44100;
  return segment;
}

// The fixture owns a chain of source, MP4 filter and pass-through filter, where each filter has
// the one before it as parent. The members are declared in that order, so they are destroyed from
// the reading end back to the source.
class MyBassFilteIsobmffTest : public ::testing::Test {
protected:
  // The directory has to exist before a test opens the chain, because the open creates the output
  // file in it and fails otherwise.
  void SetUp() override
  {
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    m_mp4.set_parent(&m_source);
    m_mp4.set_output_file(kOutput);
    m_null.set_parent(&m_mp4);
  }
  // Closes through the reading end while all members are still alive.
  void TearDown() override { m_null.close_downloader(); }

  // Reads through the filter in requests of `chunk` bytes until it fails.
  static Bytes readAll(AdsIf2& filter, uint32_t chunk)
  {
    // Each round appends just the bytes that were answered, since the last answer may be shorter
    // than the request. Both 0 and a negative answer end the loop.
    Bytes out;
    std::vector<uint8_t> buffer(chunk);
    for (;;) {
      int64_t got = filter.read_provider(buffer.data(), chunk, 0);
      if (got <= 0) return out;
      EXPECT_LE(got, int64_t(chunk));
      out.insert(out.end(), buffer.begin(), buffer.begin() + got);
    }
  }

  // Appends the whole file, ends the input and opens the chain.
  int openWhole(const std::string& file)
  {
    // The input is complete and marked as ended before the open, so the worker does not have to
    // wait for data. Tests that need a waiting worker append in parts instead.
    m_source.append(file.data(), file.size());
    m_source.finish();
    return m_null.open_downloader();
  }

  // The device root comes first and so goes last, after the filters that use files under it.
  cTempDeviceRoot m_root;
  cMemoryFilter m_source;
  MyBassFilteIsobmff m_mp4;
  MyBassFilterNull m_null;
};

TEST_F(MyBassFilteIsobmffTest, FramesFollowTheRunsSizeFieldsWhateverElseItAnnounces)
{
  // Sizes only; durations and sizes (every second word from the second); all four fields.
  for (uint32_t flags : {0x000201u, 0x000301u, 0x000F01u, 0x000200u}) {
    SCOPED_TRACE(flags);
    sFile spec;
    spec.segments = {tenFrames(20), tenFrames(40)};
    // In a run's flags 0x001 announces a data offset, 0x100 durations, 0x200 sizes, 0x400 sample
    // flags and 0x800 composition offsets. All four values have 0x200; the last one has no data
    // offset.
    for (sSegment& segment : spec.segments) segment.runFlags = flags;
    // Each round has its own source and filter but writes to the same path, which is why the
    // filter is closed at the end of the round.
    cMemoryFilter source;
    MyBassFilteIsobmff mp4;
    mp4.set_parent(&source);
    mp4.set_output_file(kOutput);
    const std::string file = makeFile(spec);
    source.append(file.data(), file.size());
    source.finish();
    ASSERT_EQ(mp4.open_downloader(), eStateOpened);
    EXPECT_EQ(mp4.wait_downloader(INFINITE), eStateSucceeded);
    // The hand-made movie has no sample description here, so the headers come from the default
    // configuration that expectedFrames() uses too.
    EXPECT_FALSE(mp4.adts_config_from_track());
    // This reads from the MP4 filter directly and sets no start time, so the position is put at
    // the first frame by hand.
    ASSERT_TRUE(mp4.seek_provider(0));
    const Bytes frames = readAll(mp4, 1000);
    EXPECT_EQ(frames, expectedFrames(spec));
    // The fixed header of a 27-byte frame: AAC LC, 44100 Hz, two channels.
    EXPECT_EQ(Bytes(frames.begin(), frames.begin() + 7), (Bytes{0xFF, 0xF1, 0x50, 0x80, 0x03, 0x7F, 0xFC}));
    ASSERT_EQ(mp4.index_count(), 20u);
    // Record 13 is the fourth sample of the second segment: 43 bytes and a 7-byte header make 50.
    // With a segment index the duration is the segment's 44100 ticks spread over ten frames, even
    // for the flags under which the run lists durations itself.
    AdsIf2::IndexRecord record{};
    ASSERT_TRUE(mp4.index_record(13, &record));
    EXPECT_EQ(record.duration, 4410u);
    EXPECT_EQ(record.timestamp, 13u * 4410u) << "time stamps run by the frames' durations";
    EXPECT_EQ(record.length, 40u + 3 + 7);
    mp4.close_downloader();
  }
}

TEST_F(MyBassFilteIsobmffTest, HeadersFollowTheTracksAudioSpecificConfig)
{
  sFile spec;
  // The two bytes split into 00010 (object type 2), 0011 (rate index 3) and 0001 (one channel).
  // The explicit length of 2 makes the string independent of any terminator.
  spec.sampleDescription = sampleDescription(std::string("\x11\x88", 2), 1, 48000);  // LC, 48 kHz, mono
  // Three samples of 10 bytes, which the headers turn into frames of 17; 3072 ticks are three
  // times 1024.
  spec.segments = {uniformSegment(3, 10, 3072)};
  ASSERT_EQ(openWhole(makeFile(spec)), eStateOpened);
  EXPECT_EQ(m_null.wait_downloader(INFINITE), eStateSucceeded);
  EXPECT_TRUE(m_mp4.adts_config_from_track());
  m_null.set_start_time(0);
  const Bytes frames = readAll(m_null, 4096);
  ASSERT_EQ(frames.size(), 3u * 17u);
  // Every frame repeats the same header. 0x4C holds the profile and rate index 3, and the top bits
  // of 0x40 the single channel. The length 17 is split into 17 / 8 = 2, the byte 0x02, and the
  // remainder 1, the top three bits of 0x3F.
  for (size_t at = 0; at < frames.size(); at += 17)
    EXPECT_EQ(Bytes(frames.begin() + long(at), frames.begin() + long(at) + 7),
              (Bytes{0xFF, 0xF1, 0x4C, 0x40, 0x02, 0x3F, 0xFC}));
}

TEST_F(MyBassFilteIsobmffTest, LengthIsTheEstimateWhileTheWorkerRunsThenTheRealLength)
{
  sFile spec;
  // 600 seconds at 44100 ticks. The estimate expected below is 32000 bytes for each of them,
  // 19200000 in all, far from what the three short segments really hold, so the two lengths cannot
  // be confused.
  spec.movieDuration = 600 * 44100;
  spec.segments = {tenFrames(20), tenFrames(30), tenFrames(40)};
  const std::string file = makeFile(spec);
  const Bytes expected = expectedFrames(spec);
  // Everything but the last segment's media data: the worker waits there.
  const size_t cut = file.size() - 100;
  // The last segment's samples take 445 bytes, so with 100 held back the worker cannot complete
  // it, and the length calls below meet a worker that is still running.
  m_source.append(file.data(), cut);
  ASSERT_EQ(m_null.open_downloader(), eStateOpened);
  // No path was given to the pass-through filter; it answers with that of its parent.
  EXPECT_EQ(m_null.output_file(), kOutput);
  EXPECT_EQ(m_mp4.length_provider(), 600u * 32000u);
  EXPECT_EQ(m_null.length_provider(), 600u * 32000u);

  m_source.append(file.data() + cut, file.size() - cut);
  m_source.finish();
  EXPECT_EQ(m_null.wait_downloader(INFINITE), eStateSucceeded);
  // The real length replaces the estimate once the worker has ended: 315 + 415 + 515 = 1245 bytes,
  // headers included.
  EXPECT_EQ(m_mp4.length_provider(), expected.size());
  EXPECT_EQ(m_mp4.bytes_written(), expected.size());
  EXPECT_EQ(m_root.readFile("/Internal Card/RUNTIME/TMP/episode.aac"), std::string(expected.begin(), expected.end()));
}

TEST_F(MyBassFilteIsobmffTest, PlaybackStartsAtTheFrameAfterTheOneHoldingTheStartTime)
{
  sFile spec;
  spec.segments = {tenFrames(20), tenFrames(40)};
  const Bytes expected = expectedFrames(spec);
  ASSERT_EQ(openWhole(makeFile(spec)), eStateOpened);
  // A start time inside or at the beginning of a frame skips that frame: 100 ms is where frame 1
  // begins, so frame 2 is the first played, and 1050 ms falls in frame 10, so it is frame 11. A
  // start time of 0 is the exception and plays from frame 0.
  struct Case {
    uint32_t startMs;
    size_t frame;  // the first frame played
  };
  // Frames of 100 ms: the first frame's offset is the sum of the lengths before it.
  for (const Case& c : {Case{0, 0}, Case{50, 1}, Case{1, 1}, Case{100, 2}, Case{1050, 11}}) {
    SCOPED_TRACE(c.startMs);
    // All cases share one opened chain. Each start time has to move the position back from the end
    // that the previous round read up to.
    m_null.set_start_time(c.startMs);
    size_t offset = 0;
    // Frames 0 to 9 have samples of 20 + f bytes, later ones 40 + f - 10. For frame 11 this gives
    // 315 + 47 = 362.
    for (size_t f = 0; f < c.frame; ++f) offset += 7 + (f < 10 ? 20 + f : 40 + f - 10);
    const Bytes played = readAll(m_null, 64);
    EXPECT_EQ(played, Bytes(expected.begin() + long(offset), expected.end()));
    // The base offset is the place in the output file where playback begins, not a count of bytes
    // read, so it still holds after everything was read.
    EXPECT_EQ(m_mp4.base_offset(), offset);
  }
}

TEST_F(MyBassFilteIsobmffTest, AStopInsideASegmentFinishesItAndEndsFinished)
{
  sFile spec;
  spec.segments = {tenFrames(20), tenFrames(30), tenFrames(40)};
  const std::string file = makeFile(spec);
  // The last two segments are built again on their own to learn their sizes; counting back from
  // the file's end then gives the start of the second one.
  const std::string second = segmentBytes(1, spec.segments[1]);
  const std::string third = segmentBytes(2, spec.segments[2]);
  const size_t secondStart = file.size() - third.size() - second.size();
  // Up to the middle of the second segment's media data.
  const size_t cut = secondStart + second.size() - 50;
  m_source.append(file.data(), cut);
  ASSERT_EQ(m_null.open_downloader(), eStateOpened);
  // Wait until the worker reads inside the second segment (past its last stop check).
  uint64_t position = 0;
  // The source's read position shows how far the worker has come. The loop is bounded, so a worker
  // that stands still fails the assertion below instead of hanging the test.
  for (int i = 0; i < 10000 && position <= secondStart; ++i) {
    m_source.tellg_provider(&position);
    if (position <= secondStart) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_GT(position, secondStart);
  // The stop is signalled before the missing bytes arrive. In the other order the worker could go
  // on into the third segment before it sees the event.
  SetEvent(m_mp4.stop_event());
  m_source.append(file.data() + cut, file.size() - cut);
  m_source.finish();
  // A stop that takes effect between segments still counts as finished, because the segment in
  // progress was completed first.
  EXPECT_EQ(m_mp4.wait_worker(false, INFINITE), eResultFinished);
  EXPECT_EQ(m_mp4.index_count(), 20u) << "two segments, not the third";
  // The first segment gives 70 + 245 = 315 bytes and the second 70 + 345 = 415, so the length is
  // 730.
  EXPECT_EQ(m_mp4.length_provider(), 10u * 7 + 245 + 10u * 7 + 345);
}

TEST_F(MyBassFilteIsobmffTest, TheLastBytesAreServedOnceTheWorkerHasEnded)
{
  sFile spec;
  spec.segments = {tenFrames(20)};
  const Bytes expected = expectedFrames(spec);
  ASSERT_EQ(openWhole(makeFile(spec)), eStateOpened);
  ASSERT_EQ(m_null.wait_downloader(INFINITE), eStateSucceeded);
  m_null.set_start_time(0);
  // A request over what remains: the remainder, then -1 only at the end.
  std::vector<uint8_t> buffer(expected.size() + 100);
  // The output has 315 bytes. After these 100 the next request asks for 415 and gets the remaining
  // 215, and the one after that gets -1.
  ASSERT_EQ(m_null.read_provider(buffer.data(), 100, 0), 100);
  ASSERT_EQ(m_null.read_provider(buffer.data(), uint32_t(buffer.size()), 0), int64_t(expected.size() - 100));
  EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + long(expected.size() - 100)),
            Bytes(expected.begin() + 100, expected.end()));
  EXPECT_EQ(m_null.read_provider(buffer.data(), 10, 0), -1);
}

TEST_F(MyBassFilteIsobmffTest, AReadOfMoreThanIsThereWaitsWhileTheWorkerRuns)
{
  sFile spec;
  spec.segments = {tenFrames(20), tenFrames(40)};
  const std::string file = makeFile(spec);
  const Bytes expected = expectedFrames(spec);
  // Holding back 30 bytes leaves the second segment incomplete, so no more than the first
  // segment's 315 bytes of output can be there yet.
  const size_t cut = file.size() - 30;
  m_source.append(file.data(), cut);
  ASSERT_EQ(m_null.open_downloader(), eStateOpened);
  m_null.set_start_time(0);
  // The first segment's output is 315 bytes; the request for 10 more cannot be met without the
  // second segment.
  const uint32_t first = 10 * 7 + 245;
  std::vector<uint8_t> buffer(first + 10);
  // The read may block until more output exists, so it runs on a thread of its own while this one
  // delivers the rest. The expected answer is the same if the data happens to arrive first.
  auto got = std::async(std::launch::async, [&] { return m_null.read_provider(buffer.data(), first + 10, 0); });
  m_source.append(file.data() + cut, file.size() - cut);
  m_source.finish();
  EXPECT_EQ(got.get(), int64_t(first + 10)) << "served whole once the next segment came";
  EXPECT_EQ(Bytes(buffer.begin(), buffer.end()), Bytes(expected.begin(), expected.begin() + first + 10));
}

TEST_F(MyBassFilteIsobmffTest, BrokenInputEndsTheWorkerWithItsReason)
{
  // Frames written before the fault stay indexed and readable, so a case names both the reason for
  // the end and the number of frames that survive.
  struct Case {
    const char* name;
    std::string file;
    int state;
    size_t frames;  // of the segments that stay playable
  };
  sFile twoHeaders;
  twoHeaders.movieHeaders = 2;
  twoHeaders.segments = {tenFrames(20)};
  sFile noIndexNoFragment;
  noIndexNoFragment.withIndex = false;
  sFile beyondMedia;
  beyondMedia.segments = {tenFrames(20), tenFrames(30)};
  // The second segment's media data is one byte shorter than its sizes add up to. That segment is
  // dropped as a whole and the ten frames of the first remain.
  beyondMedia.segments[1].mediaShortBy = 1;
  sFile noSizes;
  noSizes.segments = {tenFrames(20)};
  // 0x000101 announces a data offset and durations but not the sizes, without which the samples
  // cannot be told apart.
  noSizes.segments[0].runFlags = 0x000101;
  sFile whole;
  whole.segments = {tenFrames(20), tenFrames(30)};
  const std::string wholeFile = makeFile(whole);
  const std::vector<Case> cases = {
      {"NotMp4", std::string(500, 'x'), eStateBadInputData, 0},
      {"TwoMovieHeaders", makeFile(twoHeaders), eStateBadInputData, 0},
      {"NeitherIndexNorFragment", makeFile(noIndexNoFragment), eStateBadInputData, 0},
      {"SamplesBeyondTheMediaData", makeFile(beyondMedia), eStateBadInputData, 10},
      {"RunWithoutSizes", makeFile(noSizes), eStateBadInputData, 0},
      {"EndsInsideASegment", wholeFile.substr(0, wholeFile.size() - 40), eStateIoError, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cMemoryFilter source;
    MyBassFilteIsobmff mp4;
    mp4.set_parent(&source);
    mp4.set_output_file(kOutput);
    source.append(c.file.data(), c.file.size());
    source.finish();
    // Opening succeeds for broken input as well. The fault comes to light in the worker, so it is
    // the wait that returns the reason.
    ASSERT_EQ(mp4.open_downloader(), eStateOpened);
    EXPECT_EQ(mp4.wait_downloader(INFINITE), c.state);
    EXPECT_EQ(mp4.index_count(), c.frames);
    ASSERT_TRUE(mp4.seek_provider(0));
    // The surviving frames are in all cases those of tenFrames(20), hence 315 bytes.
    EXPECT_EQ(readAll(mp4, 100).size(), c.frames ? 10u * 7 + 245 : 0u);
    mp4.close_downloader();
  }
}

// Without a segment index the fragments are walked one after the other, passing over the other
// top-level boxes writers put between and after them; durations come from the runs.
TEST_F(MyBassFilteIsobmffTest, WithoutAnIndexTheFragmentsAreWalkedInOrder)
{
  sFile spec;
  spec.withIndex = false;
  spec.segments = {tenFrames(20), tenFrames(40)};
  // With 0x000301 the runs list a duration for each sample, which matters here because there is no
  // index to take one from.
  for (sSegment& segment : spec.segments) segment.runFlags = 0x000301;
  // The same file without its segments supplies the boxes ahead of the fragments, so that other
  // boxes can then be put around each fragment by hand.
  sFile head = spec;
  head.segments.clear();
  const std::string file = makeFile(head) + box("styp", std::string("msdh") + be32(0) + "msdh") +
                           segmentBytes(0, spec.segments[0]) + box("free", "padding") +
                           segmentBytes(1, spec.segments[1]) + box("mfra", std::string(16, '\0'));
  ASSERT_EQ(openWhole(file), eStateOpened);
  EXPECT_EQ(m_null.wait_downloader(INFINITE), eStateSucceeded);
  ASSERT_TRUE(m_mp4.seek_provider(0));
  EXPECT_EQ(readAll(m_mp4, 1000), expectedFrames(spec));
  ASSERT_EQ(m_mp4.index_count(), 20u);
  AdsIf2::IndexRecord record{};
  ASSERT_TRUE(m_mp4.index_record(13, &record));
  // The run's own 1024 ticks are used, in contrast to the 4410 an index gives for the same frames.
  // Record 13 therefore starts at 13312.
  EXPECT_EQ(record.duration, 1024u);
  EXPECT_EQ(record.timestamp, 13u * 1024u);
  EXPECT_EQ(record.length, 40u + 3 + 7);

  // A run without durations: every sample has the fragment header's default duration.
  sFile sizesOnly = spec;
  for (sSegment& segment : sizesOnly.segments) segment.runFlags = 0x000201;
  std::string withDefaults = makeFile(sizesOnly);
  const std::string plainHeader = fullBox("tfhd", 0, 0x020000, be32(1));
  const std::string defaultHeader = fullBox("tfhd", 0, 0x020008, be32(1) + be32(2048));
  // Patches the fragment headers of the finished file. Flag 0x000008 announces a default sample
  // duration, here 2048, which makes the header 4 bytes longer.
  for (size_t at = withDefaults.find(plainHeader); at != std::string::npos; at = withDefaults.find(plainHeader, at)) {
    // The header grows by 4 bytes: its moof and traf do too.
    withDefaults.replace(at, plainHeader.size(), defaultHeader);
    // The search finds the type field of the nearest enclosing box; its size field lies 4 bytes
    // before. Both boxes start ahead of the header, so the replacement has not moved them.
    const size_t traf = withDefaults.rfind("traf", at) - 4;
    const size_t moof = withDefaults.rfind("moof", traf) - 4;
    for (size_t sizeAt : {traf, moof}) {
      // A parent whose size stayed as it was would end 4 bytes too early and cut off its last
      // child.
      uint32_t size = be32At(withDefaults, sizeAt) + 4;
      withDefaults.replace(sizeAt, 4, be32(size));
    }
    // The search goes on behind the new header, not inside it.
    at += defaultHeader.size();
  }
  cMemoryFilter source;
  MyBassFilteIsobmff mp4;
  mp4.set_parent(&source);
  mp4.set_output_file(kOutput);
  source.append(withDefaults.data(), withDefaults.size());
  source.finish();
  ASSERT_EQ(mp4.open_downloader(), eStateOpened);
  EXPECT_EQ(mp4.wait_downloader(INFINITE), eStateSucceeded);
  ASSERT_EQ(mp4.index_count(), 20u);
  ASSERT_TRUE(mp4.index_record(13, &record));
  // Neither the run nor an index has a duration now, so the fragment header's 2048 applies, and
  // record 13 starts at 26624.
  EXPECT_EQ(record.duration, 2048u);
  EXPECT_EQ(record.timestamp, 13u * 2048u);
  mp4.close_downloader();
}

TEST_F(MyBassFilteIsobmffTest, AnOutputThatCannotBeCreatedFailsTheOpen)
{
  // The parent directory does not exist, so the file cannot be created.
  m_mp4.set_output_file(L"/Internal Card/RUNTIME/NOSUCHDIR/episode.aac");
  std::vector<std::string> lines;
  // A lambda without captures converts to a plain function pointer, so the list of lines has to
  // travel through the context argument. It is declared before the open and outlives the calls
  // made in this test.
  m_mp4.set_log_callback([](int, int, const char* text, void* context) {
    static_cast<std::vector<std::string>*>(context)->push_back(text);
  }, &lines);
  EXPECT_EQ(openWhole(makeFile(sFile{})), eStateIoError);
  EXPECT_EQ(m_mp4.state(), eStateIoError);
  // The failure comes before a worker is started, so there is nothing to wait for.
  EXPECT_EQ(m_mp4.worker_thread(), nullptr);
  // Just the beginning of the line is compared; the error number after it is left open.
  bool logged = false;
  for (const std::string& line : lines)
    logged |= line.rfind("SVRAPI: MyBassFilteIsobmff::self_open_downloader: could not open TS temporary file "
                         "/Internal Card/RUNTIME/NOSUCHDIR/episode.aac for read. WIN32 error ",
                         0) == 0;
  EXPECT_TRUE(logged);
}

TEST_F(MyBassFilteIsobmffTest, DeletingTheTemporaryFilesRemovesTheOutput)
{
  sFile spec;
  spec.segments = {tenFrames(20)};
  ASSERT_EQ(openWhole(makeFile(spec)), eStateOpened);
  // Closing leaves the file in place. Deleting is a separate call, which the pass-through filter
  // hands on to the filter that owns the output.
  m_null.close_downloader();
  EXPECT_TRUE(m_root.exists("/Internal Card/RUNTIME/TMP/episode.aac"));
  m_null.delete_tmp_files();
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/TMP/episode.aac"));
}

// ffmpeg-made files in both layouts found in the wild: the output is ffmpeg's ADTS copy.
class MyBassFilteIsobmffFfmpeg : public ::testing::TestWithParam<std::tuple<eM4aLayout, int, int>> {};

TEST_P(MyBassFilteIsobmffFfmpeg, OutputIsFfmpegsAdtsCopy)
{
  const auto [layout, rate, channels] = GetParam();
  cTempDeviceRoot root;
  root.makeDir("/Internal Card/RUNTIME/TMP");
  const std::string m4a = root.root() + "/tone.m4a";
  const std::string adts = root.root() + "/tone.aac";
  // The reference is made from this very file, so both sides hold the same encoded frames and can
  // be compared byte for byte.
  ASSERT_TRUE(makeFragmentedM4a(m4a, 4, rate, channels, layout));
  ASSERT_TRUE(makeAdtsCopy(m4a, adts));
  // A source constructed with its bytes needs no finish() call; the worker gets to the end without
  // one.
  cMemoryFilter source(readHostFile(m4a));
  MyBassFilteIsobmff mp4;
  mp4.set_parent(&source);
  mp4.set_output_file(kOutput);
  ASSERT_EQ(mp4.open_downloader(), eStateOpened);
  ASSERT_EQ(mp4.wait_downloader(INFINITE), eStateSucceeded);
  // The mono 48000 Hz cases depend on this: the default configuration describes 44100 Hz with two
  // channels.
  EXPECT_TRUE(mp4.adts_config_from_track());
  const std::string ours = root.readFile("/Internal Card/RUNTIME/TMP/episode.aac");
  const Bytes theirs = readHostFile(adts);
  ASSERT_GT(theirs.size(), 1000u);
  EXPECT_EQ(Bytes(ours.begin(), ours.end()), theirs);
  mp4.close_downloader();
}

INSTANTIATE_TEST_SUITE_P(Layouts, MyBassFilteIsobmffFfmpeg,
                         ::testing::Values(std::make_tuple(eM4aGlobalIndex, 44100, 2),
                                           std::make_tuple(eM4aGlobalIndex, 48000, 1),
                                           std::make_tuple(eM4aIndexPerSegment, 44100, 2),
                                           std::make_tuple(eM4aNoIndex, 44100, 2),
                                           std::make_tuple(eM4aNoIndex, 48000, 1)));

// BASS reads the chain through the pass-through filter's procedures from a start time on, as
// playback creates its stream (block streaming: BASS does not seek).
class MyBassFilteIsobmffBass : public bass_test::cBassTest {};

// The BASS fixture is already a test class, so the parameter is added through the interface.
// Deriving from TestWithParam as well would bring in a second test base.
class MyBassFilteIsobmffBassLayouts : public MyBassFilteIsobmffBass,
                                      public ::testing::WithParamInterface<eM4aLayout> {};

TEST_P(MyBassFilteIsobmffBassLayouts, BassDecodesTheChainFromTheStartTime)
{
  m_root.makeDir("/Internal Card/RUNTIME/TMP");
  const std::string m4a = fixture("tone.m4a");
  ASSERT_TRUE(makeFragmentedM4a(m4a, 4, 44100, 2, GetParam()));
  cMemoryFilter source(readHostFile(m4a));
  MyBassFilteIsobmff mp4;
  mp4.set_parent(&source);
  mp4.set_output_file(kOutput);
  MyBassFilterNull null;
  null.set_parent(&mp4);
  ASSERT_EQ(null.open_downloader(), eStateOpened);
  // The whole output exists before a stream is created, so the decoded sizes do not depend on how
  // fast the worker is.
  ASSERT_EQ(null.wait_downloader(INFINITE), eStateSucceeded);

  std::vector<size_t> decoded;
  for (uint32_t startMs : {0u, 2000u}) {
    // The start time and the rewind have to come first, because BASS begins to read through the
    // procedures while it creates the stream. The second round also needs them to leave the end
    // that the first one reached.
    null.set_start_time(startMs);
    null.rewind_providers();
    HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_DECODE | BASS_STREAM_BLOCK,
                                               null.bass_procs(), &null);
    ASSERT_NE(stream, 0u) << startMs;
    bass_test::sFreeAtExit guard{stream};
    decoded.push_back(bass_test::decodeAll(stream).size());
  }
  // 2000 ms in frames of 1024 samples at 44100 Hz: frame 86 holds it, playback begins at 87.
  AdsIf2::IndexRecord record{};
  // The record's offset is compared with the base offset left by the last start time, 2000 ms.
  ASSERT_TRUE(mp4.index_record(87, &record));
  EXPECT_EQ(mp4.base_offset(), record.offset);
  // Four seconds of 16-bit stereo are 705600 bytes; nine tenths of that, 635040, is the lower
  // bound, which leaves room for differences at the ends of the tone.
  EXPECT_GT(decoded[0], 4u * 44100 * 4 * 9 / 10);
  // Starting at frame 87 leaves out frames 0 to 86, and at 1024 samples of 4 bytes each these are
  // 356352 bytes.
  EXPECT_EQ(decoded[0] - decoded[1], 87u * 1024 * 4) << "two bytes a sample, two channels";
  null.close_downloader();
}

INSTANTIATE_TEST_SUITE_P(Layouts, MyBassFilteIsobmffBassLayouts, ::testing::Values(eM4aGlobalIndex, eM4aNoIndex),
                         [](const ::testing::TestParamInfo<eM4aLayout>& info) {
                           // The names have to be valid in a test name, so they contain letters
                           // only.
                           return std::string(info.param == eM4aNoIndex ? "NoIndex" : "GlobalIndex");
                         });

}  // namespace
