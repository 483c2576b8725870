// Podcasts as real hosts serve them: ordinary M4A episodes (no fragments, the movie box before
// the media data or, as ffmpeg writes by default, after it) are heard from their start and
// resumed from their middle on a new stream, and a podcast list and feed with a blank line or a
// byte-order mark before their XML declarations list their feeds and episodes.
#include "tests/e2e/captured_tone.h"
#include "tests/e2e/internet_mode_steps.h"

#include "testsupport/cFakePodcastServer.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

using namespace internet_steps;

constexpr unsigned kShapesScale = 5;
// Long enough that no episode ends by itself before the test's keys come.
constexpr int kShapesEpisodeSeconds = 300;
constexpr size_t kShapesBytesPerSecond = 100 * 1024;
// 64 kbit/s plain episodes: the one with its movie at the end plays after about ten seconds.
constexpr size_t kShapesPlainBytesPerSecond = 256 * 1024;
const char kShapesOpmlType[] = "application/vnd.quorvane.kvra.podcasts_opml";

class PodcastShapesE2e : public ::testing::Test {
protected:
  PodcastShapesE2e()
  {
    m_vocamor.setTimeScale(kShapesScale);
    m_vocamor.setEnvironment("VOCAMOR_AUDIO", "capture:" + m_capture);
  }

  // Serves the podcasts made with these options and opens the feed at its first episode.
  void openFeed(const cFakePodcastServer::sOptions& options)
  {
    m_podcasts = std::make_unique<cFakePodcastServer>(m_catalogue.plain, kShapesEpisodeSeconds, kShapesBytesPerSecond,
                                                      options);
    ASSERT_TRUE(m_podcasts->ok()) << "ffmpeg made no episodes";
    m_catalogue.service.serveOpdsFeed("/opds/", {{{"Подкасты", {}, {{kShapesOpmlType, m_podcasts->opmlUrl(), ""}}}}});
    ASSERT_NO_FATAL_FAILURE(startInInternetMode(m_vocamor, m_catalogue));
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_TRUE(says(m_vocamor, "text Подкасты элемент 1 из"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right", std::string(cFakePodcastServer::feedTitle()) + " элемент 1 из 1"));
    ASSERT_TRUE(keyThenSays(m_vocamor, "right",
                            "Выпуск в MP3 элемент 1 из " + std::to_string(m_podcasts->episodeCount())));
  }

  // Walks down from the first episode to `which`.
  void goDownTo(cFakePodcastServer::eEpisode which)
  {
    const std::string count = std::to_string(m_podcasts->episodeCount());
    for (int at = 1; at <= which; ++at) {
      ASSERT_TRUE(keyThenSays(m_vocamor, "down",
                              m_podcasts->episode(cFakePodcastServer::eEpisode(at)).title + " элемент " +
                                  std::to_string(at + 1) + " из " + count));
    }
  }

  // The episode time of the next transcript line that starts the episode's audio; -1 when
  // none came in time.
  long startedAt(cFakePodcastServer::eEpisode which)
  {
    const std::string line = m_vocamor.spoken("file " + m_podcasts->episodeUrl(which) + " from ", kLong);
    std::smatch position;
    if (!std::regex_search(line, position, std::regex(" from (\\d+) ms$"))) return -1;
    return std::stol(position[1]);
  }

  // Plays the episode from its start, stops, leaves it and comes back, and plays it again
  // from where it stopped, on a new stream: both starts in the transcript, the tone heard
  // each time, no error said.
  void playAndResume(cFakePodcastServer::eEpisode which)
  {
    const cFakePodcastServer::sEpisode& episode = m_podcasts->episode(which);
    const std::string count = std::to_string(m_podcasts->episodeCount());
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_EQ(startedAt(which), 0) << "not started from its start";
    ASSERT_TRUE(m_tone.heard(episode.toneHz, 1.5)) << episode.title << " was not heard";
    ASSERT_TRUE(m_vocamor.tap("stop"));
    ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
    const double first = m_tone.longest(episode.toneHz);
    // Away and back: the player is closed, the position stays with the episode.
    const int other = which == cFakePodcastServer::eEpisodePlainM4a ? which + 1 : which - 1;
    ASSERT_TRUE(keyThenSays(m_vocamor, other > which ? "down" : "up",
                            m_podcasts->episode(cFakePodcastServer::eEpisode(other)).title + " элемент " +
                                std::to_string(other + 1) + " из " + count));
    ASSERT_TRUE(keyThenSays(m_vocamor, other > which ? "up" : "down",
                            episode.title + " элемент " + std::to_string(which + 1) + " из " + count));
    ASSERT_TRUE(m_vocamor.tap("play"));
    const long resumed = startedAt(which);
    EXPECT_GE(resumed, 1000) << "not resumed from where it stopped";
    ASSERT_TRUE(m_tone.heard(episode.toneHz, first + 1.5)) << episode.title << " was not heard after the resumption";
    ASSERT_TRUE(m_vocamor.tap("stop"));
    ASSERT_TRUE(says(m_vocamor, "MSGID_STOP"));
    for (const std::string& line : m_vocamor.transcript.consumed()) {
      EXPECT_EQ(line.find("MSGID_ERROR"), std::string::npos) << line;
    }
    EXPECT_GE(m_podcasts->episodeRequests(which), 2u);
  }

  cVocamorProcess m_vocamor;
  const std::string m_capture = m_vocamor.root.hostPath("/capture.wav");
  cCapturedTone m_tone{m_capture};
  sCatalogue m_catalogue{m_vocamor};
  std::unique_ptr<cFakePodcastServer> m_podcasts;
};

class PlainM4aShapesE2e : public PodcastShapesE2e,
                          public ::testing::WithParamInterface<cFakePodcastServer::eEpisode> {};

// The movie box before the media data (+faststart) or after it (ffmpeg's default, read once the
// whole file is there).
TEST_P(PlainM4aShapesE2e, IsHeardFromItsStartAndResumedFromItsMiddle)
{
  cFakePodcastServer::sOptions options;
  options.plainM4a = true;
  options.plainBytesPerSecond = kShapesPlainBytesPerSecond;
  ASSERT_NO_FATAL_FAILURE(openFeed(options));
  ASSERT_NO_FATAL_FAILURE(goDownTo(GetParam()));
  ASSERT_NO_FATAL_FAILURE(playAndResume(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Episodes, PlainM4aShapesE2e,
                         ::testing::Values(cFakePodcastServer::eEpisodePlainM4a,
                                           cFakePodcastServer::eEpisodePlainM4aMovieLast),
                         [](const ::testing::TestParamInfo<cFakePodcastServer::eEpisode>& info) {
                           return std::string(info.param == cFakePodcastServer::eEpisodePlainM4a ? "MovieFirst"
                                                                                                 : "MovieLast");
                         });

TEST_F(PodcastShapesE2e, FeedsWithABlankLineOrAByteOrderMarkBeforeTheDeclarationListTheirEpisodes)
{
  cFakePodcastServer::sOptions options;
  options.feedLead = cFakePodcastServer::eFeedLeadBlankLine;
  ASSERT_NO_FATAL_FAILURE(openFeed(options));
  ASSERT_TRUE(keyThenSays(m_vocamor, "down", "Выпуск в M4A элемент 2 из 3"));
  // Back to the feed, and the same feed and list with a byte-order mark instead: it lists again.
  m_podcasts->setFeedLead(cFakePodcastServer::eFeedLeadByteOrderMark);
  ASSERT_TRUE(keyThenSays(m_vocamor, "left", std::string(cFakePodcastServer::feedTitle()) + " элемент 1 из 1"));
  ASSERT_TRUE(keyThenSays(m_vocamor, "right", "Выпуск в MP3 элемент 1 из 3"));
  EXPECT_EQ(m_catalogue.plain.count("GET", "/feed.rss"), 2u);
}

}  // namespace
