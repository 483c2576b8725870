// Podcasts in the running program: the catalogue's podcast list, its feed and an episode that
// plays while the fake host throttles it, stops, plays on and jumps ahead; episodes in
// fragmented M4A and in MPEG-TS play too; the save leaves the episode's file on the card, and a
// save from a server that stalls or trickles ends as a timeout, Stop or the switch-off ending it
// sooner, with nothing left on the card.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakePodcastServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <thread>
#include <regex>
#include <string>

namespace {

using namespace internet_steps;

constexpr unsigned kPodcastsScale = 5;
// Long enough that an episode cannot end by itself, saying "MSGID_STOP" as a Stop does, before
// the test's Stop comes, however slowly a loaded host runs the test's steps.
constexpr int kEpisodeSeconds = 300;
// About ten seconds of host time for a minute of 128 kbit/s audio.
constexpr size_t kBytesPerSecond = 100 * 1024;
const char kOpmlType[] = "application/vnd.quorvane.kvra.podcasts_opml";

class PodcastsE2e : public ::testing::Test {
protected:
  PodcastsE2e()
  {
    m_vocamor.setTimeScale(kPodcastsScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_capture);
  }

  void start()
  {
    ASSERT_TRUE(m_podcasts.ok()) << "ffmpeg made no episodes";
    m_catalogue.service.serveOpdsFeed("/opds/", {{{"Подкасты", {}, {{kOpmlType, m_podcasts.opmlUrl(), ""}}}}});
    ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
    ASSERT_TRUE(m_vocamor.insertCard());
    ASSERT_TRUE(m_vocamor.tap("play"));
    // The navigator adds its own entries after the catalogue's.
    ASSERT_TRUE(says(m_vocamor, "text Подкасты элемент 1 из"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right", std::string(cFakePodcastServer::feedTitle()) + " элемент 1 из 1"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right", "Выпуск в MP3 элемент 1 из 3"));
  }

  cVocamorProcess m_vocamor;
  const std::string m_capture = m_vocamor.root.hostPath("/capture.wav");
  sCatalogue m_catalogue{m_vocamor};
  cFakePodcastServer m_podcasts{m_catalogue.plain, kEpisodeSeconds, kBytesPerSecond};
  cCapturedTone m_tone{m_capture};
};

TEST_F(PodcastsE2e, AnEpisodePlaysStopsPlaysOnAndJumpsAhead)
{
  ASSERT_NO_FATAL_FAILURE(start());
  const auto& mp3 = m_podcasts.episode(cFakePodcastServer::eEpisodeMp3);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_tone.heard(mp3.toneHz, 1.0)) << "the episode did not reach the audio output";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  const double before = m_tone.longest(mp3.toneHz);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_tone.heard(mp3.toneHz, before + 1.0)) << "Play again did not play on";
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_TRUE(m_tone.heard(mp3.toneHz, before + 2.0));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  EXPECT_GT(m_podcasts.episodeRequests(cFakePodcastServer::eEpisodeMp3), 0u);
  // Stop in the list leaves the mode; the log is readable once the program ended.
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_NO_FATAL_FAILURE(switchOff(m_vocamor));

  // The jump went 15 s on from where the second play had got to, past the first stop.
  const std::string log = m_vocamor.logText();
  std::smatch jump;
  ASSERT_TRUE(std::regex_search(log, jump, std::regex("REWIND: stopped at, (\\d+) rewind to (\\d+)"))) << log;
  const long from = std::stol(jump[1]);
  EXPECT_EQ(std::stol(jump[2]), from + 15000);
  EXPECT_GT(from, 1000);
}

TEST_F(PodcastsE2e, FragmentedM4aAndTsEpisodesPlay)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Выпуск в M4A элемент 2 из 3"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_tone.heard(m_podcasts.episode(cFakePodcastServer::eEpisodeM4a).toneHz, 1.0)) << "M4A";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Выпуск в TS элемент 3 из 3"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(m_tone.heard(m_podcasts.episode(cFakePodcastServer::eEpisodeTs).toneHz, 1.0)) << "TS";
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
}

TEST_F(PodcastsE2e, TheSaveLeavesTheEpisodeOnTheCard)
{
  ASSERT_NO_FATAL_FAILURE(start());
  // ContextMenu is Function with JumpRepeat.
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_SAVE_AUDIOFILE"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_DONE"));
  const auto& mp3 = m_podcasts.episode(cFakePodcastServer::eEpisodeMp3);
  EXPECT_EQ(m_vocamor.root.readFile("/External Card/Podcasts/Выпуск в MP3.mp3"), mp3.body);
}

TEST_F(PodcastsE2e, ASaveThatStallsOrTricklesFailsAndStopOrTheSwitchOffEndsIt)
{
  ASSERT_NO_FATAL_FAILURE(start());
  const std::string path = m_podcasts.episode(cFakePodcastServer::eEpisodeMp3).path;
  const auto save = [&] {
    // ContextMenu is Function with JumpRepeat.
    ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
    ASSERT_TRUE(says(m_vocamor, "MSGID_SAVE_AUDIOFILE"));
    ASSERT_TRUE(m_vocamor.tap("play"));
  };
  const auto requested = [&](size_t before) {
    const auto deadline = std::chrono::steady_clock::now() + e2e_steps::kLong;
    while (m_podcasts.episodeRequests(cFakePodcastServer::eEpisodeMp3) == before)
      if (std::chrono::steady_clock::now() > deadline) return false;
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return true;
  };
  const auto cardFiles = [&] {
    const std::string folder = m_vocamor.root.hostPath("/External Card/Podcasts");
    if (!std::filesystem::is_directory(folder)) return size_t{0};
    return static_cast<size_t>(
        std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
  };

  // Stalled after its headers, then trickling: each ends by the low-speed bound, said as a timeout.
  for (const bool trickle : {false, true}) {
    SCOPED_TRACE(trickle ? "trickling" : "stalled");
    if (trickle)
      m_catalogue.plain.throttle(path, 20, 2000);
    else
      m_catalogue.plain.stall(path, 2000);
    ASSERT_NO_FATAL_FAILURE(save());
    ASSERT_TRUE(says(m_vocamor, "MSGID_CURLE_ERROR_28"));
    ASSERT_TRUE(says(m_vocamor, "MSGID_TRY_AGAIN"));
    EXPECT_EQ(cardFiles(), 0u);
  }

  // Stalled for good: Stop ends the save, which is cancelled.
  m_catalogue.plain.stall(path);
  size_t before = m_podcasts.episodeRequests(cFakePodcastServer::eEpisodeMp3);
  ASSERT_NO_FATAL_FAILURE(save());
  ASSERT_TRUE(requested(before));
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_TRUE(says(m_vocamor, "MSGID_CANCELLED_1"));
  EXPECT_EQ(cardFiles(), 0u);

  // And Stop held: the save ends at once, and held on, the device asks to switch off.
  before = m_podcasts.episodeRequests(cFakePodcastServer::eEpisodeMp3);
  ASSERT_NO_FATAL_FAILURE(save());
  ASSERT_TRUE(requested(before));
  ASSERT_EQ(m_vocamor.control.command("press stop"), "OK");
  ASSERT_TRUE(says(m_vocamor, "MSGID_CANCELLED_1"));
  ASSERT_EQ(m_vocamor.control.command("release"), "OK");
  ASSERT_NO_FATAL_FAILURE(holdStopToSwitchOff(m_vocamor));
  EXPECT_EQ(cardFiles(), 0u);
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_DONE"), std::string::npos) << "a failed save said: " << line;
  m_catalogue.plain.dropConnections(path);
}

}  // namespace
