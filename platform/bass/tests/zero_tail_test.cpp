// A file whose audio is followed by a long run of zeros, as an interrupted, pre-allocated
// download or copy leaves it: the audio plays, then the stream ends as damaged after reading
// a bounded stretch of the zeros, not the whole tail.
#include "platform/bass/bass.h"
#include "platform/bass/tests/bass_test_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

using namespace bass_test;

namespace {

constexpr off_t kSparseSize = 64 << 20;
constexpr const char* kDevicePath = "/Internal Card/fixtures/interrupted.mp3";
// What a decoder may read past the last frame before it gives up; the decoder's own bound
// is a few hundred kilobytes, and the reading ahead of its input buffer comes on top.
constexpr uint64_t kMostReadPastAudio = 1 << 20;

// A user file source over a host file that counts the bytes read from it.
struct sCountingFile {
  int fd = -1;
  uint64_t size = 0;
  std::atomic<uint64_t> read{0};
  std::atomic<uint64_t> furthest{0};

  static const BASS_FILEPROCS* procs() {
    static const BASS_FILEPROCS table{closeProc, lengthProc, readProc, seekProc};
    return &table;
  }
  static void closeProc(void*) {}
  static QWORD lengthProc(void* user) { return static_cast<sCountingFile*>(user)->size; }
  static DWORD readProc(void* buffer, DWORD length, void* user) {
    auto* self = static_cast<sCountingFile*>(user);
    ssize_t got = ::read(self->fd, buffer, length);
    // Unbuffered, a read of 0 would be "no data yet": the end of the file is -1.
    if (got <= 0) return static_cast<DWORD>(-1);
    self->read += static_cast<uint64_t>(got);
    const auto at = static_cast<uint64_t>(::lseek(self->fd, 0, SEEK_CUR));
    if (at > self->furthest) self->furthest = at;
    return static_cast<DWORD>(got);
  }
  static BOOL seekProc(QWORD offset, void* user) {
    return ::lseek(static_cast<sCountingFile*>(user)->fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
  }
};

// The audio's length: a second lies inside what opening the stream reads, so the zeros are met
// while it is probed; six seconds reach past it, so they are met while it plays.
class cBassZeroTailTest : public cBassTest, public ::testing::WithParamInterface<double> {
protected:
  // An MP3 tone, then zeros up to kSparseSize (a sparse file: cheap on disk).
  void SetUp() override {
    cBassTest::SetUp();
    const std::string tone = makeTone(fixture("tone.mp3"), GetParam(), 44100, 1, "-c:a libmp3lame -b:a 64k -f mp3");
    m_audio = readFile(tone);
    ASSERT_GT(m_audio.size(), 1000u);
    m_path = fixture("interrupted.mp3");
    writeFile(m_path, m_audio);
    ASSERT_EQ(::truncate(m_path.c_str(), kSparseSize), 0);
    // The decoded length of the audio alone, as the library gives it.
    HSTREAM whole = BASS_StreamCreateFile(TRUE, m_audio.data(), 0, m_audio.size(), BASS_STREAM_DECODE);
    ASSERT_NE(whole, 0u);
    m_audioPcm = decodeAll(whole).size();
    BASS_StreamFree(whole);
    ASSERT_GT(m_audioPcm, 40000u);
  }

  std::string m_audio;
  std::string m_path;
  size_t m_audioPcm = 0;
};

TEST_P(cBassZeroTailTest, AudioPlaysThenTheStreamEndsAfterABoundedReadOfTheZeros) {
  sCountingFile file;
  file.fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(file.fd, 0);
  file.size = kSparseSize;
  HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, BASS_STREAM_DECODE, sCountingFile::procs(), &file);
  ASSERT_NE(stream, 0u);
  const std::string pcm = decodeAll(stream);
  // The end the caller sees once the audio is out.
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  // Every frame of the audio came out (the decoder's delay may add one frame of silence).
  EXPECT_GE(pcm.size(), m_audioPcm);
  EXPECT_LE(pcm.size(), m_audioPcm + 2 * 1152 * 2);
  EXPECT_LE(file.furthest.load(), m_audio.size() + kMostReadPastAudio);
  EXPECT_LE(file.read.load(), m_audio.size() + kMostReadPastAudio);
  BASS_StreamFree(stream);
  ::close(file.fd);
}

// The program's own file streams stop as early, whether decoded or played.
TEST_P(cBassZeroTailTest, FileStreamEndsAfterItsAudio) {
  HSTREAM decoded = BASS_StreamCreateFile(FALSE, kDevicePath, 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(decoded, 0u);
  const std::string pcm = decodeAll(decoded);
  EXPECT_GE(pcm.size(), m_audioPcm);
  EXPECT_LE(pcm.size(), m_audioPcm + 2 * 1152 * 2);
  BASS_StreamFree(decoded);

  HSTREAM played = BASS_StreamCreateFile(FALSE, kDevicePath, 0, 0, 0);
  ASSERT_NE(played, 0u);
  std::atomic<bool> ended{false};
  BASS_ChannelSetSync(
      played, BASS_SYNC_END, 0, [](HSYNC, DWORD, DWORD, void* user) { static_cast<std::atomic<bool>*>(user)->store(true); },
      &ended);
  ASSERT_TRUE(BASS_ChannelPlay(played, FALSE));
  EXPECT_TRUE(waitFor([&] { return ended.load(); }));
  EXPECT_TRUE(waitFor([&] { return BASS_ChannelIsActive(played) == BASS_ACTIVE_STOPPED; }));
  EXPECT_LE(BASS_ChannelGetPosition(played, BASS_POS_BYTE), m_audioPcm * 2 + 4 * 1152 * 2);
  BASS_StreamFree(played);
}

INSTANTIATE_TEST_SUITE_P(AudioLengths, cBassZeroTailTest, ::testing::Values(1.0, 6.0),
                         [](const auto& info) { return info.param < 5 ? std::string("Short") : std::string("Long"); });

} // namespace
