// A key the user presses is answered however busy the program is with the key before it: keys
// sent together right after an episode's Stop each act, and Play pressed while a recording is
// announced as filed is answered.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakePodcastServer.h"
#include "testsupport/tone_wav.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <string>

namespace {

using namespace internet_steps;

// Key words of the remote keyboard (bits of held keys).
constexpr uint16_t kRemoteStop = 0x1000;
constexpr uint16_t kRemoteUp = 0x0008;
const char kPodcastListType[] = "application/vnd.quorvane.kvra.podcasts_opml";

class KeyMailboxE2e : public ::testing::Test {
protected:
  // A failed run's log tells which loop took the key.
  void TearDown() override
  {
    if (!HasFailure()) return;
    // Switched off from standby, the program writes out the whole log; elsewhere it is cut off.
    if (m_vocamor.control.command("press stop") == "OK" && !m_vocamor.spoken("MSGID_CONFIRM_PLEASE").empty() &&
        m_vocamor.control.command("press play") == "OK")
      m_vocamor.waitExit();
    m_vocamor.powerLoss();
    std::fprintf(stderr, "the program's log of the failed run:\n%s\n", m_vocamor.logText().c_str());
  }

  cVocamorProcess m_vocamor;
};

TEST_F(KeyMailboxE2e, KeysPressedRightAfterStopAreEachAnswered)
{
  const std::string capture = m_vocamor.root.hostPath("/capture.wav");
  m_vocamor.setTimeScale(5);
  m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + capture);
  sCatalogue catalogue{m_vocamor};
  // Long episodes, sent slowly: the episode plays until Stop.
  cFakePodcastServer podcasts{catalogue.plain, 120, 100 * 1024};
  ASSERT_TRUE(podcasts.ok()) << "ffmpeg made no episodes";
  catalogue.service.serveOpdsFeed("/opds/", {{{"Подкасты", {}, {{kPodcastListType, podcasts.opmlUrl(), ""}}}}});
  ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, catalogue));
  ASSERT_TRUE(m_vocamor.insertCard());
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "text Подкасты элемент 1 из"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "right", std::string(cFakePodcastServer::feedTitle()) + " элемент 1 из 1"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "right", "Выпуск в MP3 элемент 1 из 3"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(cCapturedTone(capture).heard(podcasts.episode(cFakePodcastServer::eEpisodeMp3).toneHz, 0.5));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));

  // Right after the episode's Stop the remote keyboard sends Stop and then Up twice, all at once:
  // Stop leaves the mode, which takes a while, and each Up, coming meanwhile, then steps through
  // the modes in standby.
  for (const uint16_t word : std::initializer_list<uint16_t>{kRemoteStop, 0, kRemoteUp, 0, kRemoteUp, 0})
    ASSERT_TRUE(m_vocamor.sendRemoteKeys(word));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_TRUE(m_vocamor.speaks({"MSGID_MODE_", "MSGID_MODE_"}, kLong));
}

TEST_F(KeyMailboxE2e, PlayJustAfterARecordingIsFiledIsAnswered)
{
  m_vocamor.root.writeFile("/input.wav", toneWav(44100, 1, 2));
  m_vocamor.setEnvironment("VOCAMOR_AUDIO_IN", m_vocamor.root.hostPath("/input.wav"));
  // Message level, where the recording reports how much it has encoded.
  m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(m_vocamor.startInAdvancedControl());
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_RECORD_START"));
  ASSERT_TRUE(e2e_steps::encodedAtLeast(m_vocamor, 22050));
  // Stop stays held until the recording is filed: the recording sees it however busy it is.
  ASSERT_EQ(m_vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(says(m_vocamor, "MSGID_REC_FINISHED"));
  ASSERT_EQ(m_vocamor.control.command("release"), "OK");
  ASSERT_TRUE(says(m_vocamor, "MSGID_RECFOLDER_VOICE"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  // The internal card holds no books.
  ASSERT_TRUE(says(m_vocamor, "MSGID_NO_MEDIAS"));
}

}  // namespace
