// Episodes playing while they download: a filter-chain episode stops, keeps its place and
// continues there, and jumps back to the start when Left is pressed near it; a live stream of
// the file-form episode leaves no temporary file once stopped or left.
#include "online/podcasts/PodcastItemNode.h"
#include "online/podcasts/PodcastNodes.h"

#include "platform/clock/clock.h"
#include "streaming/DownloadAndPlay/tests/dap2_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <string>

namespace {

using namespace dap2_test;

class cPodcastEpisodeTest : public cDap2Test {
protected:
  cPodcastEpisodeTest() { known({"STOP", "SAVE_AUDIOFILE", "EQ_SETTINGS", "CONTEXT_MENU", "EXIT_MENU"}); }

  void tap(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
  }

  // Runs the node's Play on its own thread; Stop ends it at the latest when the run goes.
  class cRun {
  public:
    cRun(cPodcastEpisodeTest& test, VoiceMenuNode& node)
        : m_test(test), m_done(std::async(std::launch::async, [&node] { node.execute(); }))
    {
    }
    ~cRun()
    {
      while (m_done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) m_test.tap(KBD_BIT_STOP);
    }
    bool returned() { return m_done.wait_for(std::chrono::seconds(30)) == std::future_status::ready; }

  private:
    cPodcastEpisodeTest& m_test;
    std::future<void> m_done;
  };
};

TEST_F(cPodcastEpisodeTest, StopKeepsThePlaceAndTheNextPlayContinuesThere)
{
  const sEpisode& episode = episodes().at(eMp3);
  PodcastItemNode2 node("Episode", serve(episode), "", episode.contentType, "-1", 1);
  int64_t stoppedAt = 0;
  {
    cRun run(*this, node);
    ASSERT_TRUE(waitFor([&] { return node.positionMs() > 3000; }));
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(run.returned());
    stoppedAt = node.resumePositionMs();
  }
  EXPECT_EQ(heardUntil("STOP").back(), "STOP");
  EXPECT_GE(stoppedAt, 3000);
  EXPECT_TRUE(node.hasPlayer()) << "the download stays open";
  {
    cRun run(*this, node);
    // The position that ended the wait: a later read would add the host's delays to it.
    int64_t at = 0;
    ASSERT_TRUE(waitFor([&] { return (at = node.positionMs()) > stoppedAt + 1000; }));
    EXPECT_LT(at, stoppedAt + 10000) << "it went on where it stopped";
    tap(KBD_BIT_JOYSTICK_DOWN);
    ASSERT_TRUE(run.returned());
  }
  // Down stops it (the key is the navigator's); leaving closes the player, the place stays.
  EXPECT_EQ(kbd_take_pending_key(), eScanJoystickDown);
  const int64_t kept = node.resumePositionMs();
  EXPECT_GT(kept, stoppedAt);
  node.onLeave();
  EXPECT_FALSE(node.hasPlayer());
  EXPECT_EQ(node.resumePositionMs(), kept);
  {
    cRun run(*this, node);
    int64_t at = 0;
    ASSERT_TRUE(waitFor([&] { return (at = node.positionMs()) > kept + 500; }));
    EXPECT_LT(at, kept + 10000) << "a new stream starts at the kept place";
  }
}

TEST_F(cPodcastEpisodeTest, PlaySleepAndTheMenuSpeakOverAPauseAndPlaybackGoesOn)
{
  // The program's own pace: the 40-second episode outlasts the three keys.
  clock_set_time_scale(1);
  const sEpisode& episode = episodes().at(eMp3);
  PodcastItemNode2 node("Episode", serve(episode), "", episode.contentType, "-1", 1);
  cRun run(*this, node);
  ASSERT_TRUE(waitFor([&] { return node.positionMs() > 1000; }));
  const struct {
    const char* name;
    uint16_t key;
    const char* heard;  // the beginning of an item that shows the key was answered
    bool menu;          // the key opens the menu, which Stop leaves again
  } cases[] = {
      {"Play says the title", KBD_BIT_PLAY, "text", false},
      {"Sleep says the time", KBD_BIT_SLEEP, "HOUR", false},
      {"ContextMenu opens the episode's menu", KBD_BIT_FUNCTION | KBD_BIT_JUMP_REPEAT, "SAVE_AUDIOFILE", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    spoken();
    const int64_t before = node.positionMs();
    tap(c.key);
    spoken_test::Ids said;
    if (c.menu) {
      said = heardUntil(c.heard);
      // Leaving the menu names the episode again.
      tap(KBD_BIT_STOP);
      EXPECT_EQ(heardUntil("text").back(), "text");
    }
    EXPECT_TRUE(waitFor([&] { return node.positionMs() > before + 1000; })) << "playback goes on";
    for (const std::string& item : spoken()) said.push_back(item);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [&](const std::string& item) { return item.rfind(c.heard, 0) == 0; }))
        << ::testing::PrintToString(said);
    EXPECT_EQ(node.resumePositionMs(), 0) << "nothing stopped it";
  }
  tap(KBD_BIT_STOP);
  ASSERT_TRUE(run.returned());
}

TEST_F(cPodcastEpisodeTest, AnEpisodePlayedToItsEndStartsAgainFromTheBeginning)
{
  const sEpisode& episode = episodes().at(eMp3);
  PodcastItemNode2 node("Episode", serve(episode, 0), "", episode.contentType, "-1", 1);
  {
    cRun run(*this, node);
    ASSERT_TRUE(waitFor([&] { return node.positionMs() > 30000; }, std::chrono::seconds(60)));
    ASSERT_TRUE(run.returned()) << "the 40-second episode ends by itself";
  }
  EXPECT_EQ(heardUntil("STOP").back(), "STOP");
  EXPECT_EQ(node.resumePositionMs(), 0);
  cRun again(*this, node);
  int64_t at = 0;
  ASSERT_TRUE(waitFor([&] { return (at = node.positionMs()) > 500; }));
  EXPECT_LT(at, 10000) << "the next Play starts at the beginning";
}

TEST_F(cPodcastEpisodeTest, AnEpisodeThatCannotStartSaysWhatTheServerAnswered)
{
  // The server tells the episode's length but refuses to send it.
  const std::string episode(200000, 'x');
  m_server.handle("/busy", [episode](const cFakeHttpServer::Request& request) {
    cFakeHttpServer::Answer answer;
    if (request.method == "HEAD") {
      answer.body = episode;
      answer.contentType = "audio/mpeg";
    } else {
      answer.status = 503;
      answer.body = "busy";
    }
    return answer;
  });
  m_server.serve("/page", std::string(8192, 'x'), "text/html");
  const struct {
    const char* name;
    std::string url;
    spoken_test::Ids said;
  } cases[] = {
      {"an error status", m_server.url("/busy"),
       {"ERROR", "text:Эйч ти ти пи статус 503", "text:Ответ от сервера", "text:busy"}},
      {"no audio in the answer", m_server.url("/page"), {"ERROR", "text:Ошибка аудиопотока"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    heard();
    PodcastItemNode2 node("Episode", c.url, "", "audio/mpeg", "-1", 1);
    node.execute();
    EXPECT_EQ(heard(), c.said);
    EXPECT_FALSE(node.hasPlayer()) << "the download is closed";
  }
}

TEST_F(cPodcastEpisodeTest, ABackwardJumpNearTheStartPlaysFromZero)
{
  const sEpisode& episode = episodes().at(eMp3);
  PodcastItemNode2 node("Episode", serve(episode), "", episode.contentType, "-1", 1);
  cRun run(*this, node);
  ASSERT_TRUE(waitFor([&] { return node.positionMs() > 4000; }));
  tap(KBD_BIT_JOYSTICK_LEFT);
  // 15 s back from about 4 s is the start, and playback goes on from there.
  ASSERT_TRUE(waitFor([&] { return node.positionMs() < 3000; }, std::chrono::seconds(15)));
  // The stop before the jump kept about 4 s; the started jump makes its target the place.
  EXPECT_TRUE(waitFor([&] { return node.resumePositionMs() == 0; }, std::chrono::seconds(5)));
  int64_t at = 0;
  ASSERT_TRUE(waitFor([&] { return (at = node.positionMs()) > 2500; }, std::chrono::seconds(20)))
      << "playback went on past the two-second preview";
  EXPECT_LT(at, 10000);
}

TEST_F(cPodcastEpisodeTest, AStreamLeavesNoTemporaryFileAfterStopOrLeaving)
{
  const std::string body = episodes().at(eMp3).body;
  m_server.serveEndless("/live", [body](size_t offset) { return body.substr(offset % body.size(), 16384); });
  m_server.throttle("/live", 64 * 1024);
  PodcastItemNode node("Live", m_server.url("/live"), "", "stream", "");
  EXPECT_TRUE(node.isStream());
  const std::string tmp = m_root.hostPath("/Internal Card/RUNTIME/TMP/Live");
  {
    cRun run(*this, node);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(tmp) && std::filesystem::file_size(tmp) > 0; }));
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(run.returned());
  }
  EXPECT_EQ(heardUntil("STOP").back(), "STOP");
  EXPECT_FALSE(std::filesystem::exists(tmp)) << "after Stop";
  {
    cRun run(*this, node);
    ASSERT_TRUE(waitFor([&] { return std::filesystem::exists(tmp) && std::filesystem::file_size(tmp) > 0; }));
    tap(KBD_BIT_JOYSTICK_UP);
    ASSERT_TRUE(run.returned());
  }
  EXPECT_EQ(kbd_take_pending_key(), eScanJoystickUp) << "the key stays for the navigator";
  node.onLeave();
  EXPECT_FALSE(std::filesystem::exists(tmp)) << "after leaving";
}

TEST_F(cPodcastEpisodeTest, AnEpisodeOfNoKnownFormatIsSavedByThePlayer)
{
  const sEpisode& episode = episodes().at(eUnknown);
  // Served without an extension in its path, so neither type nor URL names a format.
  m_server.serve("/show/episode", episode.body, episode.contentType);
  PodcastItemNode2 node("Episode", m_server.url("/show/episode"), "", episode.contentType, "-1", 3);
  node.saveAudioFile();
  EXPECT_EQ(heardUntil("SUCCESSFULLY").back(), "SUCCESSFULLY");
  size_t copies = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(m_root.hostPath("/External Card")))
    if (entry.is_regular_file() && readHost(entry.path().string()) == episode.body) ++copies;
  EXPECT_EQ(copies, 1u) << "the player's download was copied to the card";
  node.onLeave();
  EXPECT_FALSE(node.hasPlayer());
}

}  // namespace
