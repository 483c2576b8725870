// Message files play through a tempo stream at the narrator's rate, give way to a waiting key,
// and leave the rate setting clamped into its range.
#include "sound/messages/message_file.h"
#include "sound/messages/tests/spoken_fixture.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/tests/key_fakes.h"
#include "app/settings/cSettingsRuntime.h"
#include "platform/audio/wav_file.h"
#include "platform/bass/tests/bass_test_support.h"

#include <cmath>
#include <string>

using namespace spoken_test;

namespace {

constexpr double kToneSeconds = 2.0;

class cMessageFileTest : public cSpokenTest {
protected:
  cMessageFileTest()
  {
    captureTo("played.wav");
    m_root.makeDir("/Internal Card/fixtures");
    bass_test::makeTone(m_root.hostPath("/Internal Card/fixtures/tone.wav"), kToneSeconds, 22050, 1, "-c:a pcm_s16le");
    kbd_init();
  }

  // Sends what BASS plays from now on to a new capture file.
  void captureTo(const std::string& name)
  {
    // The base constructor has already started BASS on the null device, so it is freed first and
    // started again once the variable names the new file.
    BASS_Free();
    m_capture = m_root.root() + "/" + name;
    setenv("VOCAMOR_AUDIO", ("capture:" + m_capture).c_str(), 1);
    BASS_Init(-1, 44100, 0, nullptr, nullptr);
  }

  // Seconds of sound the device was given; 0 when nothing was played.
  double playedSeconds() const
  {
    sWavData wav;
    // An unreadable capture or one with a zero byte rate counts as no sound, which also avoids
    // dividing by zero. Otherwise bytes over bytes per second give the length: 352800 bytes at
    // 176400 a second are 2 seconds.
    if (!wav_read_file(m_capture, wav) || wav.format.nAvgBytesPerSec == 0) return 0.0;
    return static_cast<double>(wav.pcm.size()) / wav.format.nAvgBytesPerSec;
  }

  std::string m_capture;
};

TEST(MessageRate, TempoFollowsTheFileScale)
{
  // Tempo is a change in percent: -50 is half speed, 0 normal, 100 double. Indexes outside 0..15
  // take the nearest end, so -3 gives -50 and 40 gives 200.
  const struct {
    int index;
    float tempo;
  } cases[] = {{0, -50.0f}, {4, 0.0f}, {7, 29.7f}, {12, 100.0f}, {15, 200.0f}, {-3, -50.0f}, {40, 200.0f}};
  for (const auto& c : cases) {
    g_rate_aloud = c.index;
    EXPECT_NEAR(GetRateAloudTempo(), c.tempo, 0.01f) << c.index;
  }
}

TEST_F(cMessageFileTest, AFilePlaysAtTheTempoOfTheRateSetting)
{
  cJournal journal;
  cFakeBoard board(journal);
  // The factor is 1 + tempo / 100, so index 12 plays the two-second tone in one second. The stored
  // 22 plays as 15, at triple speed, and the setting itself is rewritten to 15.
  const struct {
    int stored;
    double factor;
    int storedAfter;
  } cases[] = {{4, 1.0, 4}, {12, 2.0, 12}, {0, 0.5, 0}, {22, 3.0, 15}};
  for (const auto& c : cases) {
    cSettingsRuntime::getInstance(true)->setInt("rate_aloud", c.stored, true);
    // A new file for each rate keeps the measured length to one playback.
    captureTo("played" + std::to_string(c.stored) + ".wav");
    EXPECT_EQ(SayMessageFileOrUrl("/Internal Card/fixtures/tone.wav", true), 1) << c.stored;
    const double expected = kToneSeconds / c.factor;
    EXPECT_NEAR(playedSeconds(), expected, expected * 0.1) << c.stored;
    EXPECT_EQ(cSettingsRuntime::getInstance(true)->getInt("rate_aloud", -1), c.storedAfter) << c.stored;
    EXPECT_EQ(newLines(), std::vector<std::string>{"file /Internal Card/fixtures/tone.wav from 0 ms"}) << c.stored;
    EXPECT_EQ(journal.entries(), std::vector<std::string>{"volume registers"}) << c.stored;
    // Without this the next rate would find two entries.
    journal.clear();
  }
}

TEST_F(cMessageFileTest, AWaitingKeyIsLeftForItsReaderAndNothingPlays)
{
  // A press and its release leave Stop waiting. The ASSERT below stops the test if they did not,
  // since the file would then be free to play.
  int_kbdOnNewScancode(KBD_BIT_STOP);
  int_kbdOnNewScancode(0);
  ASSERT_EQ(kbd_pending_key(), eScanStop);
  // The result is 1 although nothing plays, so it does not prove that the file was heard.
  EXPECT_EQ(SayMessageFileOrUrl("/Internal Card/fixtures/tone.wav", true), 1);
  EXPECT_EQ(kbd_pending_key(), eScanStop);
  EXPECT_EQ(newLines(), std::vector<std::string>{});
  EXPECT_EQ(playedSeconds(), 0.0);
}

TEST_F(cMessageFileTest, WhatCannotBeOpenedIsNotPlayed)
{
  EXPECT_EQ(PlayMessageFile("/Internal Card/fixtures/missing.wav", false), 0);
  EXPECT_EQ(PlayMessageFile(nullptr, false), 0);
  // Without the web client's opener a URL has no stream.
  EXPECT_EQ(PlayMessageFile("https://example.invalid/prompt.mp3", false), 0);
  EXPECT_EQ(newLines(), std::vector<std::string>{});
}

TEST_F(cMessageFileTest, UrlsGoThroughTheInstalledOpener)
{
  // The opener writes here by reference, so it must be uninstalled before the test returns.
  std::string asked;
  const MessageUrlHooks previous = message_url_hooks().install({[&asked](const char* url, DWORD flags) {
    asked = url;
    return BASS_StreamCreateFile(FALSE, "/Internal Card/fixtures/tone.wav", 0, 0, flags);
  }});
  cSettingsRuntime::getInstance(true)->setInt("rate_aloud", 12, true);
  EXPECT_EQ(PlayMessageFile("http://example.invalid/prompt.wav", false), 1);
  EXPECT_EQ(asked, "http://example.invalid/prompt.wav");
  // At index 12 the stream from the opener lasts one second instead of two, so URLs follow the
  // rate setting as files do.
  EXPECT_NEAR(playedSeconds(), kToneSeconds / 2.0, kToneSeconds / 2.0 * 0.1);
  message_url_hooks().install(previous);
}

}  // namespace
