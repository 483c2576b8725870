// Every format the program plays is recognised from its data, reports its figures right after
// creation, and decodes to what the ffmpeg tool decodes.
#include "platform/bass/bass.h"
#include "platform/bass/basswma.h"
#include "platform/bass/tests/bass_test_support.h"

#include <cstdlib>
#include <ostream>

using namespace bass_test;

namespace {

// One row of the format table: the fixture's file name, the properties the stream must report, and
// the ffmpeg options that produce it.
struct sFormat {
  const char* name;
  const char* file;
  int rate;
  int chans;
  const char* encode;
  int frameSize; // samples of one codec frame: the decoded count may differ by that much
};

void PrintTo(const sFormat& f, std::ostream* out) {
  *out << f.name << " {" << f.file << ", " << f.rate << " Hz, " << f.chans << " channels, \"" << f.encode
       << "\", frame " << f.frameSize << "}";
}

// The extension picks the container unless -f names one. The cbr row leaves out the Xing header,
// so its length has to be found without that frame count. The tolerances run from 1 for wav, where
// the count is nearly exact, to 44100 for wavpack.
const sFormat kFormats[] = {
    {"mp3_cbr", "cbr.mp3", 44100, 2, "-c:a libmp3lame -b:a 128k -write_xing 0", 1152},
    {"mp3_vbr_xing_id3v2", "vbr.mp3", 44100, 2,
     "-c:a libmp3lame -q:a 4 -id3v2_version 3 -metadata title=Tone", 1152},
    {"adts_aac", "tone.aac", 44100, 2, "-c:a aac -b:a 96k -f adts", 1024},
    {"m4a", "tone.m4a", 44100, 2, "-c:a aac -b:a 96k", 1024},
    {"flac", "tone.flac", 44100, 1, "-c:a flac", 4608},
    {"ogg_vorbis", "tone.ogg", 44100, 2, "-c:a libvorbis -q:a 3", 2048},
    {"opus", "tone.opus", 48000, 2, "-c:a libopus -b:a 64k", 960},
    {"wavpack", "tone.wv", 44100, 2, "-c:a wavpack", 44100},
    {"wma", "tone.wma", 44100, 2, "-c:a wmav2 -b:a 128k", 2048},
    {"wav", "tone.wav", 22050, 1, "-c:a pcm_s16le", 1},
};

class cBassFormatTest : public cBassTest, public ::testing::WithParamInterface<sFormat> {};

TEST_P(cBassFormatTest, OpensWithItsFiguresAndDecodesWhatFfmpegDecodes) {
  const sFormat& format = GetParam();
  // path is the host's name for the fixture, used by the ffmpeg tool and readFile; device is the
  // name of the same file as the library sees it, below the device root.
  std::string path = makeTone(fixture(format.file), 3.0, format.rate, format.chans, format.encode);
  std::string device = "/Internal Card/fixtures/" + std::string(format.file);

  HSTREAM stream = BASS_StreamCreateFile(FALSE, device.c_str(), 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(stream, 0u) << "error " << BASS_ErrorGetCode();
  BASS_CHANNELINFO info{};
  ASSERT_TRUE(BASS_ChannelGetInfo(stream, &info));
  EXPECT_EQ(info.freq, static_cast<DWORD>(format.rate));
  EXPECT_EQ(info.chans, static_cast<DWORD>(format.chans));
  float kbps = 0;
  ASSERT_TRUE(BASS_ChannelGetAttribute(stream, BASS_ATTRIB_BITRATE, &kbps));
  // Wide bounds that catch a wrong unit or a missing value. Uncompressed 16-bit stereo at 44100 Hz
  // would be 1411 kbit/s, just under the upper limit; the mono wav row comes to about 353.
  EXPECT_GT(kbps, 4.0f);
  EXPECT_LT(kbps, 1500.0f);
  // Asked before anything is decoded, so the length must come from headers or an estimate. For
  // 44100 Hz stereo, 3 seconds are 529200 bytes.
  QWORD length = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
  ASSERT_NE(length, static_cast<QWORD>(-1));
  EXPECT_NEAR(BASS_ChannelBytes2Seconds(stream, length), 3.0, 0.1);
  // BASS_FILEPOS_END is the size of the whole file, with headers and tags, not that of the audio
  // data alone.
  EXPECT_EQ(BASS_StreamGetFilePosition(stream, BASS_FILEPOS_END), readFile(path).size());

  int64_t frames = static_cast<int64_t>(decodeAll(stream).size()) / (format.chans * 2);
  // decodeAll stops at the first -1, whatever its cause. This check tells a regular end from a
  // decoding error, which would also cut the data short.
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ENDED);
  EXPECT_NEAR(frames, ffmpegFrames(path, format.chans), format.frameSize);
  EXPECT_TRUE(BASS_StreamFree(stream));
}

// The row's name becomes part of the test's name, so googletest needs it to be unique and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(BassFormats, cBassFormatTest, ::testing::ValuesIn(kFormats),
                         [](const auto& info) { return std::string(info.param.name); });

class cBassFormatCallTest : public cBassTest {};

// The add-on creators and memory streams recognise the data too: the extension decides nothing.
TEST_F(cBassFormatCallTest, EveryCreateCallRecognisesTheData) {
  // MP3 data under a .wma name; -f mp3 is needed because ffmpeg would otherwise choose the
  // container from the extension.
  std::string path = makeTone(fixture("music.wma"), 1.0, 44100, 2, "-c:a libmp3lame -b:a 64k -f mp3");
  std::string bytes = readFile(path);
  HSTREAM fromFile = BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/music.wma", 0, 0, BASS_STREAM_DECODE);
  HSTREAM fromWma = BASS_WMA_StreamCreateFile(FALSE, "/Internal Card/fixtures/music.wma", 0, 0, BASS_STREAM_DECODE);
  HSTREAM fromMemory = BASS_StreamCreateFile(TRUE, bytes.data(), 0, bytes.size(), BASS_STREAM_DECODE);
  ASSERT_NE(fromFile, 0u);
  ASSERT_NE(fromWma, 0u);
  ASSERT_NE(fromMemory, 0u);
  // The same bytes must decode to identical PCM whichever call opened them. The check for
  // emptiness keeps three silent failures from counting as equal.
  std::string pcm = decodeAll(fromFile);
  EXPECT_FALSE(pcm.empty());
  EXPECT_EQ(decodeAll(fromWma), pcm);
  EXPECT_EQ(decodeAll(fromMemory), pcm);
}

// A WAV whose header promises more than the file holds plays what it holds, and says so.
TEST_F(cBassFormatCallTest, WavDeclaringMoreDataThanItHoldsGivesTheDataItHolds) {
  // The header declares 22050 * 4 * 3 = 264600 bytes, three seconds, while only 22050 frames,
  // 88200 bytes, follow. Both the reported length and the decoded data must come to 88200.
  std::string wav = makeWav(22050, 2, 22050, 22050 * 4 * 3);
  writeFile(fixture("short.wav"), wav);
  HSTREAM stream = BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/short.wav", 0, 0, BASS_STREAM_DECODE);
  ASSERT_NE(stream, 0u) << BASS_ErrorGetCode();
  EXPECT_EQ(BASS_ChannelGetLength(stream, BASS_POS_BYTE), wavData(wav).size());
  EXPECT_EQ(decodeAll(stream), wavData(wav));
}

// Device paths are Windows-1251 text, or UTF-16 with BASS_UNICODE.
TEST_F(cBassFormatCallTest, CyrillicDevicePathsInBothEncodings) {
  std::string wav = makeWav(8000, 1, 800);
  m_root.writeFile("/Internal Card/Книги/глава.wav", wav);
  // The same path as the one written above, one byte per Cyrillic letter: \xCA\xED\xE8\xE3\xE8 is
  // Книги. The library has to convert it to reach the host file.
  const char cp1251[] = "/Internal Card/\xCA\xED\xE8\xE3\xE8/\xE3\xEB\xE0\xE2\xE0.wav";
  const wchar_t utf16[] = L"/Internal Card/Книги/глава.wav";
  HSTREAM narrow = BASS_StreamCreateFile(FALSE, cp1251, 0, 0, BASS_STREAM_DECODE);
  HSTREAM wide = BASS_StreamCreateFile(FALSE, utf16, 0, 0, BASS_STREAM_DECODE | BASS_UNICODE);
  ASSERT_NE(narrow, 0u);
  ASSERT_NE(wide, 0u);
  EXPECT_EQ(decodeAll(narrow), wavData(wav));
  EXPECT_EQ(decodeAll(wide), wavData(wav));
}

// A device path that climbs above the device root opens nothing, even when it names a file
// that exists there; ".." that stays inside the root still reaches its file.
TEST_F(cBassFormatCallTest, DevicePathsCannotLeaveTheDeviceRoot) {
  writeFile(fixture("tone.wav"), makeWav(8000, 1, 800));
  // The last part of the root's own path. With a root of /tmp/abc the escaping path is
  // "/../abc/Internal Card/fixtures/tone.wav", which leaves the root and comes back to a real
  // file, so the refusal cannot be put down to a missing one.
  const std::string rootName = m_root.root().substr(m_root.root().find_last_of('/') + 1);
  const std::string escaping = "/../" + rootName + "/Internal Card/fixtures/tone.wav";
  // Widens byte by byte, which is correct only while the path is plain ASCII.
  const std::wstring escapingWide(escaping.begin(), escaping.end());
  ASSERT_FALSE(rootName.empty());

  EXPECT_EQ(BASS_StreamCreateFile(FALSE, escaping.c_str(), 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, escapingWide.c_str(), 0, 0, BASS_STREAM_DECODE | BASS_UNICODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);
  // Backslashes count as separators too: one folder down and two steps up ends one level above the
  // root.
  EXPECT_EQ(BASS_StreamCreateFile(FALSE, "\\Internal Card\\..\\..\\etc\\passwd", 0, 0, BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_FILEOPEN);

  // The depth goes 1, 2, 1, 2 and never falls below the root, so the path is allowed; the "."
  // changes nothing.
  HSTREAM inside = BASS_StreamCreateFile(FALSE, "/Internal Card/RUNTIME/../fixtures/./tone.wav", 0, 0,
                                         BASS_STREAM_DECODE);
  EXPECT_NE(inside, 0u) << BASS_ErrorGetCode();
  EXPECT_TRUE(BASS_StreamFree(inside));
}

// A range of a file (offset and length) is a stream of its own.
TEST_F(cBassFormatCallTest, FileRangeIsAStream) {
  std::string inner = makeWav(8000, 1, 400);
  writeFile(fixture("wrapped.bin"), std::string(1000, 'x') + inner + std::string(500, 'y'));
  // The range covers the 44-byte header and 800 bytes of samples, 844 bytes from offset 1000. The
  // filler on both sides would spoil recognition or the PCM if the offset or the length were
  // ignored.
  HSTREAM stream = BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/wrapped.bin", 1000, inner.size(),
                                         BASS_STREAM_DECODE);
  ASSERT_NE(stream, 0u);
  EXPECT_EQ(decodeAll(stream), wavData(inner));
}

// One refused call: create receives the device root so that it can first put a file or folder
// there, and must return 0 and leave error as the thread's code.
struct sRefusal {
  const char* name;
  std::function<HSTREAM(cTempDeviceRoot&)> create;
  int error;
};

void PrintTo(const sRefusal& r, std::ostream* out) { *out << r.name << " {error " << r.error << "}"; }

class cBassRefusalTest : public cBassTest, public ::testing::WithParamInterface<sRefusal> {};

TEST_P(cBassRefusalTest, RefusedWithItsError) {
  // create runs here, in the test body, after SetUp has initialised the library; the table itself
  // is built earlier, when the tests are registered.
  EXPECT_EQ(GetParam().create(m_root), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), GetParam().error);
}

// A repeated byte with no format's signature in it. It is global because the lambda below captures
// nothing.
const std::string kNoise(5000, '\x5A');

INSTANTIATE_TEST_SUITE_P(
    BassRefusals, cBassRefusalTest,
    ::testing::Values(
        sRefusal{"missing_file",
                 [](cTempDeviceRoot&) {
                   return BASS_StreamCreateFile(FALSE, "/Internal Card/none.mp3", 0, 0, BASS_STREAM_DECODE);
                 },
                 BASS_ERROR_FILEOPEN},
        sRefusal{"folder",
                 [](cTempDeviceRoot& root) {
                   // The folder carries an audio extension and does exist, so the refusal must
                   // come from its not being a file.
                   root.makeDir("/Internal Card/folder.mp3");
                   return BASS_StreamCreateFile(FALSE, "/Internal Card/folder.mp3", 0, 0, BASS_STREAM_DECODE);
                 },
                 BASS_ERROR_FILEOPEN},
        sRefusal{"not_audio",
                 [](cTempDeviceRoot&) {
                   return BASS_StreamCreateFile(TRUE, kNoise.data(), 0, kNoise.size(), BASS_STREAM_DECODE);
                 },
                 BASS_ERROR_FILEFORM},
        sRefusal{"empty_file",
                 [](cTempDeviceRoot& root) {
                   // An empty file can be opened, so the error is that of unrecognised data, not
                   // BASS_ERROR_FILEOPEN.
                   root.writeFile("/Internal Card/empty.mp3", "");
                   return BASS_StreamCreateFile(FALSE, "/Internal Card/empty.mp3", 0, 0, BASS_STREAM_DECODE);
                 },
                 BASS_ERROR_FILEFORM}),
    [](const auto& info) { return std::string(info.param.name); });

// The WAV is valid and the library is not initialised here, as no fixture is used, so
// BASS_ERROR_INIT is the only reason left to refuse it.
TEST(cBassInitTest, StreamsNeedTheLibraryInitialised) {
  std::string wav = makeWav(8000, 1, 80);
  EXPECT_EQ(BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_INIT);
}

} // namespace

namespace {

struct sSeekCase {
  const char* name;
  const char* file;
  const char* encode;
};

void PrintTo(const sSeekCase& c, std::ostream* out) {
  *out << c.name << " {" << c.file << ", \"" << c.encode << "\"}";
}

class cBassSeekTest : public cBassTest, public ::testing::WithParamInterface<sSeekCase> {};

// Lossless sources land on the exact sample: the bytes after a seek are those decoded from the
// start at that place.
TEST_P(cBassSeekTest, SeekLandsOnTheSample) {
  std::string path = makeTone(fixture(GetParam().file), 3.0, 22050, 2, GetParam().encode);
  std::string device = "/Internal Card/fixtures/" + std::string(GetParam().file);
  // A separate stream decodes the file from start to end as the reference; the one that seeks has
  // decoded nothing before its first seek.
  HSTREAM whole = BASS_StreamCreateFile(FALSE, device.c_str(), 0, 0, BASS_STREAM_DECODE);
  std::string pcm = decodeAll(whole);
  HSTREAM stream = BASS_StreamCreateFile(FALSE, device.c_str(), 0, 0, BASS_STREAM_DECODE);
  // A stereo frame is 4 bytes, so the targets must be multiples of 4. The first, 177636, is 309
  // frames past two seconds, away from a round position. The targets descend, so the later seeks
  // go backwards after data has been read.
  for (QWORD target : {QWORD{2 * 22050 * 4 + 1236}, QWORD{22050 * 4}, QWORD{0}}) {
    ASSERT_TRUE(BASS_ChannelSetPosition(stream, target, BASS_POS_BYTE)) << target;
    // The position must be the target itself straight after the seek, not the start of the codec
    // block that contains it.
    EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), target);
    std::string block(4000, '\0');
    ASSERT_EQ(BASS_ChannelGetData(stream, block.data(), 4000), 4000u);
    EXPECT_EQ(block, pcm.substr(target, 4000)) << target;
  }
}

INSTANTIATE_TEST_SUITE_P(BassSeeks, cBassSeekTest,
                         ::testing::Values(sSeekCase{"wav", "seek.wav", "-c:a pcm_s16le"},
                                           sSeekCase{"flac", "seek.flac", "-c:a flac"},
                                           sSeekCase{"wavpack", "seek.wv", "-c:a wavpack"}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
