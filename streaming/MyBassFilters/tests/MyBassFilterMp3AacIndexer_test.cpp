// The seek-index filter over ffmpeg-made MP3, AAC (ADTS) and Ogg Vorbis downloads: the WAV
// header, the index records, what BASS reads after prebuffering to 0 and to a later time
// (compared with the stand-in decoder's own decoding of the whole file), seeks, the end of
// the output, input the decoder refuses, a stop, and reads while the decoder waits for the
// download.
#include "streaming/MyBassFilters/MyBassFilterMp3AacIndexer.h"

#include "platform/bass/bass.h"
#include "platform/clock/slow_build.h"
#include "platform/wince/events.h"
#include "streaming/MyBassFilters/MyBassFilterNull.h"
#include "streaming/MyBassFilters/tests/memory_filter.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/run_program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<unsigned char>;

const wchar_t kOutputPath[] = L"/Internal Card/RUNTIME/TMP/7-episode.wav";
const char kOutputDevicePath[] = "/Internal Card/RUNTIME/TMP/7-episode.wav";
constexpr uint32_t kHeader = MyBassFilterMp3AacIndexer::kHeaderBytes;

struct sFixture {
  const char* name;
  std::vector<std::string> encode;  // ffmpeg output options
  uint32_t freq;
  uint32_t chans;
};

// A chirp on the left and a steady tone on the right: no stretch of it repeats, so PCM taken
// from a wrong sample does not compare equal.
const char kSource[] = "aevalsrc=sin(2*PI*(300+200*t)*t)|0.5*sin(2*PI*440*t):s=44100:d=6";

const sFixture kFixtures[] = {
    {"mp3", {"-c:a", "libmp3lame", "-b:a", "128k", "-f", "mp3"}, 44100, 2},
    {"aac", {"-c:a", "aac", "-b:a", "128k", "-f", "adts"}, 44100, 2},
    {"ogg", {"-c:a", "libvorbis", "-q:a", "4", "-f", "ogg"}, 44100, 2},
    {"mp3mono22k", {"-ac", "1", "-ar", "22050", "-c:a", "libmp3lame", "-b:a", "64k", "-f", "mp3"}, 22050, 1},
};

Bytes readHostFile(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The encoded fixtures, made once per run.
class cFixtureFiles {
public:
  static cFixtureFiles& get()
  {
    static cFixtureFiles files;
    return files;
  }
  ~cFixtureFiles()
  {
    std::error_code ignored;
    if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
  }

  // Empty when ffmpeg could not make it.
  const Bytes& file(const sFixture& fixture)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    auto found = m_files.find(fixture.name);
    if (found != m_files.end()) return found->second;
    const std::string path = m_dir + "/" + fixture.name;
    std::vector<std::string> arguments = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", kSource};
    arguments.insert(arguments.end(), fixture.encode.begin(), fixture.encode.end());
    arguments.push_back(path);
    Bytes bytes;
    if (runProgram(arguments)) bytes = readHostFile(path);
    return m_files[fixture.name] = bytes;
  }

private:
  cFixtureFiles()
  {
    char pattern[] = "/tmp/indexer-fixtures-XXXXXX";
    if (mkdtemp(pattern)) m_dir = pattern;
  }

  std::mutex m_mutex;
  std::string m_dir;
  std::map<std::string, Bytes> m_files;
};

// Every byte a decoding stream gives until its end; the stream is freed.
Bytes decodeToEnd(HSTREAM stream)
{
  Bytes pcm;
  unsigned char block[65536];
  for (;;) {
    DWORD got = BASS_ChannelGetData(stream, block, sizeof(block));
    if (got == static_cast<DWORD>(-1) || got == 0) break;
    pcm.insert(pcm.end(), block, block + got);
  }
  BASS_StreamFree(stream);
  return pcm;
}

// The stand-in decoder's PCM of a whole file read from memory.
Bytes decodeWhole(const Bytes& file)
{
  HSTREAM stream = BASS_StreamCreateFile(TRUE, file.data(), 0, file.size(), BASS_STREAM_DECODE);
  return stream == 0 ? Bytes() : decodeToEnd(stream);
}

uint32_t le32(const unsigned char* at)
{
  return at[0] | (at[1] << 8) | (at[2] << 16) | (uint32_t(at[3]) << 24);
}

uint16_t le16(const unsigned char* at)
{
  return uint16_t(at[0] | (at[1] << 8));
}

bool waitFor(const std::function<bool()>& condition)
{
  auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(30));
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// A download source that tells when a read waits for bytes that have not arrived.
class cWatchedSource : public cMemoryFilter {
public:
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override
  {
    uint64_t position = 0;
    tellg_provider(&position);
    m_waitingFor = position + length;
    int64_t got = cMemoryFilter::read_provider(buffer, length, limit);
    m_waitingFor = 0;
    return got;
  }
  // Whether a read waits for bytes beyond the first `present`.
  bool starvedAt(size_t present) const { return m_waitingFor > present; }

private:
  std::atomic<uint64_t> m_waitingFor{0};
};

struct sLog {
  std::mutex mutex;
  std::string text;

  bool has(const std::string& line)
  {
    std::lock_guard<std::mutex> guard(mutex);
    return text.find(line) != std::string::npos;
  }
};

void logLine(int level, int, const char* text, void* context)
{
  auto* log = static_cast<sLog*>(context);
  std::lock_guard<std::mutex> guard(log->mutex);
  log->text += std::to_string(level) + " " + text + "\n";
}

class cIndexerTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    ASSERT_TRUE(BASS_Init(-1, 44100, 0, nullptr, nullptr));
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    m_indexer.set_parent(&m_source);
    m_indexer.set_output_file(kOutputPath);
    m_indexer.set_log_callback(logLine, &m_log);
  }

  void TearDown() override
  {
    // The decoder may wait for the download: it ends once the download does.
    m_source.finish();
    m_indexer.close_downloader();
    m_indexer.delete_tmp_files();
    BASS_Free();
  }

  const Bytes& fixture(const sFixture& fixture)
  {
    const Bytes& bytes = cFixtureFiles::get().file(fixture);
    EXPECT_FALSE(bytes.empty()) << "ffmpeg could not make " << fixture.name;
    return bytes;
  }

  // Opens the chain over a whole download and waits for the worker's end.
  void indexWhole(const Bytes& file)
  {
    m_source.append(file.data(), file.size());
    m_source.finish();
    m_indexer.set_source_lengths(uint32_t(file.size()), MyBassFilterMp3AacIndexer::kUnknownOutputLength);
    ASSERT_EQ(eStateOpened, m_indexer.open_downloader());
    ASSERT_EQ(eStateSucceeded, m_indexer.wait_downloader(INFINITE));
  }

  // What BASS would read from the current position on, in reads of `step` bytes, up to
  // `most` bytes; stops at the first read that gives nothing.
  Bytes readStream(uint32_t step, size_t most = SIZE_MAX)
  {
    Bytes out;
    std::vector<unsigned char> block(step);
    while (out.size() < most) {
      const auto asked = uint32_t(std::min<size_t>(step, most - out.size()));
      int64_t got = m_indexer.read_provider(block.data(), asked, 0);
      if (got <= 0) {
        m_lastRead = got;
        break;
      }
      out.insert(out.end(), block.begin(), block.begin() + got);
    }
    return out;
  }

  std::vector<AdsIf2::IndexRecord> records()
  {
    std::vector<AdsIf2::IndexRecord> all(m_indexer.index_count());
    for (size_t i = 0; i < all.size(); ++i) EXPECT_TRUE(m_indexer.index_record(i, &all[i]));
    return all;
  }

  cTempDeviceRoot m_root;
  sLog m_log;
  cWatchedSource m_source;
  MyBassFilterMp3AacIndexer m_indexer;
  int64_t m_lastRead = 0;
};

class cIndexerFormatTest : public cIndexerTest, public ::testing::WithParamInterface<sFixture> {};

// The header announces the decoder's format with the unknown length; every record but the
// last holds the whole sample frames of one 22050-byte block, and the file holds exactly the
// decoder's PCM once the download has drained.
TEST_P(cIndexerFormatTest, HeaderRecordsAndPcmOfTheWholeDownload)
{
  const sFixture& format = GetParam();
  const Bytes& file = fixture(format);
  ASSERT_FALSE(file.empty());
  const Bytes reference = decodeWhole(file);
  ASSERT_GT(reference.size(), 4u * 44100);
  indexWhole(file);
  EXPECT_EQ(eResultFinished, m_indexer.worker_result());

  unsigned char header[kHeader];
  m_indexer.wav_header(header);
  EXPECT_EQ(0, std::memcmp(header, "RIFF", 4));
  EXPECT_EQ(0x7fffffffu + 36, le32(header + 4));
  EXPECT_EQ(0, std::memcmp(header + 8, "WAVEfmt ", 8));
  EXPECT_EQ(16u, le32(header + 16));
  EXPECT_EQ(1u, le16(header + 20));
  EXPECT_EQ(format.chans, le16(header + 22));
  EXPECT_EQ(format.freq, le32(header + 24));
  EXPECT_EQ(format.freq * format.chans * 2, le32(header + 28));
  EXPECT_EQ(format.chans * 2, le16(header + 32));
  EXPECT_EQ(16u, le16(header + 34));
  EXPECT_EQ(0, std::memcmp(header + 36, "data", 4));
  EXPECT_EQ(0x7fffffffu, le32(header + 40));

  const uint32_t frameBytes = format.chans * 2;
  const uint32_t block = MyBassFilterMp3AacIndexer::kBlockBytes / frameBytes * frameBytes;
  const std::vector<AdsIf2::IndexRecord> all = records();
  ASSERT_GE(all.size(), reference.size() / block);
  const double msPerBlock = 1000.0 * block / frameBytes / format.freq;
  uint64_t offset = 0;
  uint64_t time = 0;
  for (size_t i = 0; i < all.size(); ++i) {
    SCOPED_TRACE(i);
    if (i + 1 < all.size()) {
      EXPECT_EQ(block, all[i].length);
    }
    EXPECT_EQ(offset, all[i].offset);
    if (i > 0 && i + 1 < all.size()) {
      EXPECT_GE(all[i].duration, uint32_t(msPerBlock) - 1);
      EXPECT_LE(all[i].duration, uint32_t(msPerBlock) + 1);
    }
    offset += all[i].length;
    time += all[i].duration;
  }
  EXPECT_EQ(reference.size(), offset);
  EXPECT_NEAR(1000.0 * reference.size() / frameBytes / format.freq, double(time), 2.0);

  // The output length becomes the decoder's once it closed; the file holds header and PCM.
  EXPECT_EQ(reference.size(), m_indexer.output_length());
  EXPECT_EQ(reference.size(), m_indexer.length_provider());
  EXPECT_EQ(kHeader + reference.size(), m_indexer.bytes_written());
  const std::string written = m_root.readFile(kOutputDevicePath);
  ASSERT_EQ(kHeader + reference.size(), written.size());
  EXPECT_EQ(0, std::memcmp(written.data(), header, kHeader));
  EXPECT_EQ(0, std::memcmp(reference.data(), written.data() + kHeader, reference.size()));
}

// Prebuffered to 0, BASS reads the header and then the PCM from the first decoded byte to the
// last; a read asking more than remains gets what remains, and the next one the end.
TEST_P(cIndexerFormatTest, ReadsFromZeroToTheEnd)
{
  const Bytes& file = fixture(GetParam());
  ASSERT_FALSE(file.empty());
  const Bytes reference = decodeWhole(file);
  indexWhole(file);

  ASSERT_TRUE(m_indexer.prebuffer_to(0));
  EXPECT_EQ(0u, m_indexer.base_offset());
  const Bytes stream = readStream(10007);
  EXPECT_EQ(-1, m_lastRead);
  unsigned char header[kHeader];
  m_indexer.wav_header(header);
  ASSERT_EQ(kHeader + reference.size(), stream.size());
  EXPECT_EQ(0, std::memcmp(stream.data(), header, kHeader));
  EXPECT_TRUE(std::equal(reference.begin(), reference.end(), stream.begin() + kHeader));
}

INSTANTIATE_TEST_SUITE_P(Formats, cIndexerFormatTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<sFixture>& info) { return std::string(info.param.name); });

// Prebuffered to a later time, BASS reads the same header and then the PCM from the start of
// the record after the one that holds that time.
TEST_F(cIndexerTest, ReadsAfterPrebufferingToALaterTime)
{
  const sFixture& format = kFixtures[0];
  const Bytes& file = fixture(format);
  ASSERT_FALSE(file.empty());
  const Bytes reference = decodeWhole(file);
  indexWhole(file);
  const uint32_t frameBytes = format.chans * 2;
  unsigned char header[kHeader];
  m_indexer.wav_header(header);

  for (uint32_t startMs : {1u, 2000u, 3333u}) {
    SCOPED_TRACE(startMs);
    m_indexer.rewind_providers();
    ASSERT_TRUE(m_indexer.prebuffer_to(startMs));
    const uint64_t base = m_indexer.base_offset();
    ASSERT_EQ(0u, base % frameBytes);
    // Never before the time asked, and no more than one record after it.
    const double baseMs = 1000.0 * double(base) / frameBytes / format.freq;
    EXPECT_GE(baseMs, double(startMs));
    EXPECT_LT(baseMs, startMs + 2 * 125.0 + 1);
    uint64_t position = 99;
    ASSERT_TRUE(m_indexer.tellg_provider(&position));
    EXPECT_EQ(0u, position);

    const Bytes stream = readStream(4099, kHeader + 3 * 44100);
    ASSERT_GE(stream.size(), kHeader + 3 * 44100);
    EXPECT_EQ(0, std::memcmp(stream.data(), header, kHeader));
    EXPECT_TRUE(std::equal(stream.begin() + kHeader, stream.end(), reference.begin() + ptrdiff_t(base)));
  }
}

// Through the pass-through filter, as playback reads it: a BASS stream started at a later
// time while the download still decodes gives the decoder's PCM from the record after the one
// holding that time to the end.
TEST_F(cIndexerTest, BassStreamThroughThePassThroughFilterFromALaterTime)
{
  const sFixture& format = kFixtures[1];
  const Bytes& file = fixture(format);
  ASSERT_FALSE(file.empty());
  const Bytes reference = decodeWhole(file);
  MyBassFilterNull last;
  last.set_parent(&m_indexer);
  last.set_log_callback(logLine, &m_log);
  m_indexer.set_source_lengths(uint32_t(file.size()), MyBassFilterMp3AacIndexer::kUnknownOutputLength);
  m_source.append(file.data(), file.size() / 4);
  ASSERT_EQ(eStateOpened, last.open_downloader());
  last.set_start_time(2500);
  last.rewind_providers();
  auto rest = std::async(std::launch::async, [&] {
    m_source.append(file.data() + file.size() / 4, file.size() - file.size() / 4);
    m_source.finish();
  });

  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_BLOCK | BASS_STREAM_DECODE,
                                             last.bass_procs(), &last);
  ASSERT_NE(0u, stream) << BASS_ErrorGetCode();
  const Bytes pcm = decodeToEnd(stream);
  rest.get();
  const uint64_t base = m_indexer.base_offset();
  EXPECT_GE(1000.0 * double(base) / (format.chans * 2) / format.freq, 2500.0);
  ASSERT_EQ(reference.size() - base, pcm.size());
  EXPECT_EQ(0, std::memcmp(pcm.data(), reference.data() + base, pcm.size()));
  EXPECT_EQ(eStateSucceeded, last.wait_downloader(INFINITE));
  last.close_downloader();
}

// A seek to the position reached moves nothing, a seek back re-reads, a seek ahead fails; a
// read before prebuffering fails.
TEST_F(cIndexerTest, SeeksBackButNotAhead)
{
  const Bytes& file = fixture(kFixtures[0]);
  ASSERT_FALSE(file.empty());
  const Bytes reference = decodeWhole(file);
  indexWhole(file);

  ASSERT_TRUE(m_indexer.prebuffer_to(1000));
  const uint64_t base = m_indexer.base_offset();
  const Bytes first = readStream(1000, 5000);
  ASSERT_EQ(5000u, first.size());
  uint64_t position = 0;
  ASSERT_TRUE(m_indexer.tellg_provider(&position));
  EXPECT_EQ(5000u, position);

  EXPECT_TRUE(m_indexer.seek_provider(5000));
  ASSERT_TRUE(m_indexer.tellg_provider(&position));
  EXPECT_EQ(5000u, position);
  EXPECT_FALSE(m_indexer.seek_provider(5001));
  EXPECT_TRUE(m_log.has("MyBassFilterMp3AacIndexer::seek_provider: Internal error, was it prebuffered??"));

  // Back into the header: its rest, then the PCM again.
  ASSERT_TRUE(m_indexer.seek_provider(10));
  const Bytes again = readStream(777, 5000 - 10);
  ASSERT_EQ(5000u - 10, again.size());
  EXPECT_TRUE(std::equal(again.begin(), again.end(), first.begin() + 10));
  EXPECT_TRUE(std::equal(first.begin() + kHeader, first.end(), reference.begin() + ptrdiff_t(base)));

  // A new start rewinds the reading side: until prebuffered again every read fails.
  m_indexer.rewind_providers();
  unsigned char byte;
  EXPECT_EQ(-1, m_indexer.read_provider(&byte, 1, 0));
  EXPECT_TRUE(m_log.has("MyBassFilterMp3AacIndexer::read_provider: Internal error, was it prebuffered??"));
  EXPECT_EQ(0, m_indexer.read_provider(&byte, 0, 0));
}

// A download the decoder cannot read ends the worker with bad input data: state 19, and
// prebuffering finds nothing once the worker has ended.
TEST_F(cIndexerTest, UndecodableInputGivesBadInputData)
{
  Bytes junk(200000);
  for (size_t i = 0; i < junk.size(); ++i) junk[i] = static_cast<unsigned char>((i * 7919) >> 3);
  m_source.append(junk.data(), junk.size());
  m_source.finish();
  m_indexer.set_source_lengths(uint32_t(junk.size()), MyBassFilterMp3AacIndexer::kUnknownOutputLength);
  ASSERT_EQ(eStateOpened, m_indexer.open_downloader());
  EXPECT_EQ(eStateBadInputData, m_indexer.wait_downloader(INFINITE));
  EXPECT_EQ(eResultErrorBadInputData, m_indexer.worker_result());
  EXPECT_STREQ("?", MyBassFilterBase::state_name(m_indexer.state()));
  EXPECT_FALSE(m_indexer.prebuffer_to(1000));
  EXPECT_EQ(0u, m_indexer.index_count());
  EXPECT_TRUE(m_log.has("WorkerResult ErrorBadInputData"));
}

// The output file cannot be created: state 7, the worker never starts.
TEST_F(cIndexerTest, OutputFileThatCannotBeCreated)
{
  m_indexer.set_output_file(L"/Internal Card/RUNTIME/NO-SUCH-FOLDER/7-episode.wav");
  m_source.finish();
  EXPECT_EQ(eStateIoError, m_indexer.open_downloader());
  EXPECT_EQ(nullptr, m_indexer.worker_thread());
  EXPECT_TRUE(m_log.has("1 SVRAPI: MyBassFilterMp3AacIndexer::self_open_downloader: could not open TS temporary "
                        "file /Internal Card/RUNTIME/NO-SUCH-FOLDER/7-episode.wav for read. WIN32 error "));
}

// While the decoder waits inside the download's read for bytes that have not arrived, what it
// decoded before is read, prebuffered and sought without waiting for the download. An
// unknown download length (0) stays unknown to the decoder, and the output ends up whole.
TEST_F(cIndexerTest, StalledDownloadDoesNotBlockReadsOfDecodedData)
{
  const Bytes& file = fixture(kFixtures[0]);
  ASSERT_FALSE(file.empty());
  const Bytes reference = decodeWhole(file);
  const size_t firstPart = file.size() / 2;
  m_source.append(file.data(), firstPart);
  m_indexer.set_source_lengths(0, MyBassFilterMp3AacIndexer::kUnknownOutputLength);
  EXPECT_EQ(0u, MyBassFilterMp3AacIndexer::BassFileLenProc(&m_indexer));
  ASSERT_EQ(eStateOpened, m_indexer.open_downloader());

  // The decoder has used up the first part and waits in the source for the rest.
  ASSERT_TRUE(waitFor([&] { return m_source.starvedAt(firstPart); }));

  auto reads = std::async(std::launch::async, [&] {
    const uint64_t decoded = m_indexer.bytes_written() - kHeader;
    EXPECT_GE(decoded, 8u * 22048);
    EXPECT_TRUE(m_indexer.prebuffer_to(500));
    const uint64_t base = m_indexer.base_offset();
    Bytes stream = readStream(3001, size_t(kHeader + decoded - base));
    EXPECT_EQ(kHeader + decoded - base, stream.size());
    EXPECT_TRUE(std::equal(stream.begin() + kHeader, stream.end(), reference.begin() + ptrdiff_t(base)));
    EXPECT_TRUE(m_indexer.seek_provider(kHeader));
    return stream.size();
  });
  const bool readsDone = reads.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(readsDone) << "reads waited for the stalled download";
  m_source.append(file.data() + firstPart, file.size() - firstPart);
  m_source.finish();
  reads.get();
  ASSERT_EQ(eStateSucceeded, m_indexer.wait_downloader(INFINITE));
  EXPECT_EQ(m_indexer.bytes_written() - kHeader, m_indexer.output_length());
  EXPECT_TRUE(m_log.has("MyBassFilterMp3AacIndexer::BassFileReadProc: parent EOF, request="));
  // Without a length the decoder may keep the encoder's padding at the end (at most two
  // frames of 1152 samples); everything before it is the same PCM.
  const std::string written = m_root.readFile(kOutputDevicePath);
  ASSERT_EQ(m_indexer.bytes_written(), written.size());
  ASSERT_GE(written.size(), kHeader + reference.size());
  EXPECT_LE(written.size(), kHeader + reference.size() + 2 * 1152 * 4);
  EXPECT_EQ(0, std::memcmp(reference.data(), written.data() + kHeader, reference.size()));
}

// A stop request while decoding ends the worker with ResultStopped once the decoder's read
// returns; the blocks decoded until then stay in the file and the index.
TEST_F(cIndexerTest, StopDuringDecodingGivesResultStopped)
{
  const Bytes& file = fixture(kFixtures[0]);
  ASSERT_FALSE(file.empty());
  const size_t firstPart = file.size() / 2;
  m_source.append(file.data(), firstPart);
  m_indexer.set_source_lengths(uint32_t(file.size()), MyBassFilterMp3AacIndexer::kUnknownOutputLength);
  ASSERT_EQ(eStateOpened, m_indexer.open_downloader());
  ASSERT_TRUE(waitFor([&] { return m_source.starvedAt(firstPart); }));

  SetEvent(m_indexer.stop_event());
  m_source.append(file.data() + firstPart, file.size() - firstPart);
  m_source.finish();
  EXPECT_EQ(eStateInterrupted, m_indexer.wait_downloader(INFINITE));
  EXPECT_EQ(eResultStopped, m_indexer.worker_result());
  EXPECT_TRUE(m_log.has("MyBassFilterMp3AacIndexer::Worker: hBreak event"));
  EXPECT_EQ(m_indexer.index_output_length() + kHeader, m_indexer.bytes_written());
  EXPECT_LT(m_indexer.bytes_written(), kHeader + decodeWhole(file).size());
}

// Deleting the temporary files removes the WAV output.
TEST_F(cIndexerTest, DeletesItsOutputFile)
{
  const Bytes& file = fixture(kFixtures[0]);
  ASSERT_FALSE(file.empty());
  indexWhole(file);
  EXPECT_EQ(std::wstring(kOutputPath), m_indexer.output_file());
  m_indexer.close_downloader();
  ASSERT_TRUE(m_root.exists(kOutputDevicePath));
  m_indexer.delete_tmp_files();
  EXPECT_FALSE(m_root.exists(kOutputDevicePath));
}

}  // namespace
