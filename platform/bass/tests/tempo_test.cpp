// Tempo streams: faster or slower playback of a decoding channel at the same pitch, with
// positions and lengths in the source's bytes, and the source freed with them on request.
#include "platform/bass/bass.h"
#include "platform/bass/bass_fx.h"
#include "platform/bass/tests/bass_test_support.h"
#include "platform/bass/tests/scripted_source.h"

#include <atomic>

using namespace bass_test;

namespace {

// Wraps decoding channels in tempo streams and checks what comes out, along with positions,
// attributes and ownership. A test typically creates a source with BASS_STREAM_DECODE, passes it
// to BASS_FX_TempoCreate, then sets the tempo as a percentage change and plays, decodes or seeks
// the result. Output time changes with the tempo, but lengths and positions stay in the source's
// bytes. With BASS_FX_FREESOURCE the source belongs to the tempo stream and goes when it is freed.
class cBassTempoTest : public cBassTest {
protected:
  HSTREAM toneSource(double seconds) {
    std::string path = makeTone(fixture("tone.wav"), seconds, 22050, 1, "-c:a pcm_s16le");
    (void)path;
    // The tone is written through its host path but opened by its device path, so the two must
    // keep naming the same file.
    return BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/tone.wav", 0, 0, BASS_STREAM_DECODE);
  }
};

// The cast is unchecked: the user pointer given to BASS_ChannelSetSync must be a std::atomic<int>
// that outlives the sync.
void CALLBACK countCall(HSYNC, DWORD, DWORD, void* user) { ++*static_cast<std::atomic<int>*>(user); }

TEST_F(cBassTempoTest, FiftyPerCentFasterPlaysSixSecondsInFour) {
  clock_set_time_scale(20);
  std::string captured = fixture("captured.wav");
  setenv("VOCAMOR_AUDIO", ("capture:" + captured).c_str(), 1);
  HSTREAM source = toneSource(6.0);
  ASSERT_NE(source, 0u);
  QWORD sourceLength = BASS_ChannelGetLength(source, BASS_POS_BYTE);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
  ASSERT_NE(tempo, 0u);
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 50.0f));
  std::atomic<int> ends{0};
  BASS_ChannelSetSync(tempo, BASS_SYNC_END, 0, countCall, &ends);
  // The length does not shrink to the four seconds that will be heard, even with the tempo already
  // set.
  EXPECT_EQ(BASS_ChannelGetLength(tempo, BASS_POS_BYTE), sourceLength);

  ASSERT_TRUE(BASS_ChannelPlay(tempo, FALSE));
  ASSERT_TRUE(waitFor([&] { return ends == 1; }));
  EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), sourceLength);
  ASSERT_TRUE(BASS_StreamFree(tempo));

  // Mono 16-bit sound takes 22050 * 2 bytes a second. At 50% faster, 6 s / 1.5 = 4 s, or 176400
  // bytes, and the 2% tolerance allows 0.08 s either way.
  double playedSeconds = static_cast<double>(wavFileData(captured).size()) / (22050 * 2);
  EXPECT_NEAR(playedSeconds, 4.0, 4.0 * 0.02);
}

TEST_F(cBassTempoTest, NoTempoChangeGivesTheSourceUnchanged) {
  std::string wav = makeWav(16000, 2, 16000);
  // The reference is a second stream over the same image, because decoding the source directly
  // would use up what the tempo stream is to read. The image must outlive both.
  HSTREAM reference = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  HSTREAM source = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  ASSERT_NE(tempo, 0u);
  EXPECT_EQ(decodeAll(tempo), decodeAll(reference));
  EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), wavData(wav).size());
}

// Positions are the source's: seeking a tempo stream lands on the same place in the file.
TEST_F(cBassTempoTest, SeekingAtAnyTempoLandsOnTheSourcePosition) {
  std::string wav = makeWav(16000, 1, 3 * 16000);
  HSTREAM source = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE | BASS_STREAM_DECODE);
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, -30.0f));
  // 32000 bytes is one second into this 96000-byte mono PCM. The position must read back as
  // exactly that, not scaled by the 70% speed.
  ASSERT_TRUE(BASS_ChannelSetPosition(tempo, 32000, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), 32000u);
  ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, BASS_ATTRIB_TEMPO, 0.0f));
  // Decoding on from the seek must end at the source's full 96000 bytes. The decoded bytes are
  // only checked for being there, not compared with the source.
  std::string rest = decodeAll(tempo);
  EXPECT_EQ(BASS_ChannelGetPosition(tempo, BASS_POS_BYTE), wavData(wav).size());
  EXPECT_FALSE(rest.empty());
}

struct sAttribute {
  DWORD attrib;
  float set;
  float expected;
};

TEST_F(cBassTempoTest, AttributesAreKeptWithinTheirRange) {
  std::string wav = makeWav(8000, 1, 800);
  HSTREAM source = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), BASS_STREAM_DECODE);
  HSTREAM tempo = BASS_FX_TempoCreate(source, BASS_FX_FREESOURCE);
  // Each row sets a value and names the one read back: -500 is held at -95, while the others are
  // kept as given.
  for (const sAttribute& row : {sAttribute{BASS_ATTRIB_TEMPO, 200.0f, 200.0f},
                                sAttribute{BASS_ATTRIB_TEMPO, -500.0f, -95.0f},
                                sAttribute{BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, 0.0f, 0.0f},
                                sAttribute{BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO, 1.0f, 1.0f}}) {
    ASSERT_TRUE(BASS_ChannelSetAttribute(tempo, row.attrib, row.set));
    // No row expects -1, so a call that succeeds without writing a value still fails the
    // comparison.
    float value = -1;
    ASSERT_TRUE(BASS_ChannelGetAttribute(tempo, row.attrib, &value));
    EXPECT_EQ(value, row.expected) << row.attrib;
  }
  float kbps = 0;
  EXPECT_TRUE(BASS_ChannelGetAttribute(tempo, BASS_ATTRIB_BITRATE, &kbps));
  // 8000 samples/s * 16 bits * 1 channel = 128000 bits/s, so the tempo stream reports its source's
  // 128 kbps.
  EXPECT_FLOAT_EQ(kbps, 128.0f);
  // The file position counts the whole image, WAV header included, unlike BASS_POS_BYTE, which
  // counts PCM.
  EXPECT_EQ(BASS_StreamGetFilePosition(tempo, BASS_FILEPOS_END), wav.size());
}

TEST_F(cBassTempoTest, FreeSourceDecidesWhetherTheSourceGoesWithTheTempoStream) {
  std::string wav = makeWav(8000, 1, 8000);
  for (bool freeSource : {true, false}) {
    cScriptedSource scripted(wav);
    HSTREAM source = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, BASS_STREAM_DECODE, cScriptedSource::procs(), &scripted);
    // Declared after scripted and so destroyed before it: a source that outlives its tempo stream
    // must be freed while its file procedures still have their object.
    sFreeAtExit guard{source};
    HSTREAM tempo = BASS_FX_TempoCreate(source, freeSource ? BASS_FX_FREESOURCE : 0);
    ASSERT_NE(tempo, 0u);
    ASSERT_TRUE(BASS_StreamFree(tempo));
    // The close count shows whether the source was really freed, and the info call below whether
    // its handle still works.
    EXPECT_EQ(scripted.closes(), freeSource ? 1 : 0);
    BASS_CHANNELINFO info;
    EXPECT_EQ(BASS_ChannelGetInfo(source, &info), freeSource ? FALSE : TRUE);
  }
}

TEST_F(cBassTempoTest, OnlyDecodingChannelsHaveATempo) {
  std::string wav = makeWav(8000, 1, 800);
  // Without BASS_STREAM_DECODE this is a channel to be played, which gives a different error from
  // the unknown handle below.
  HSTREAM played = BASS_StreamCreateFile(TRUE, wav.data(), 0, wav.size(), 0);
  EXPECT_EQ(BASS_FX_TempoCreate(played, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  EXPECT_EQ(BASS_FX_TempoCreate(12345, 0), 0u);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

} // namespace
