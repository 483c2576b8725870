// The YouTube nodes against the fake catalogue (link conversation), the fake search and a
// fragmented M4A served like the video service's audio: the voice search, Play with its key
// loop (Stop and Play again, Down and back, held Right), the save to the card and the link row.
#include "online/youtube/YoutubeSearchNode.h"
#include "online/youtube/YoutubeVideoNode.h"

#include "app/text/text_paths.h"
#include "internet/menu/tests/node_test_support.h"
#include "internet/nodes/opds_link_types.h"
#include "internet/speech/tests/speech_fixture.h"
#include "online/install/online_install.h"
#include "streaming/bassfc/tests/fragmented_m4a.h"
#include "testsupport/cFakeYoutubeServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using node_test::cp1251;
using speech_test::Ids;
using Video = cFakeYoutubeServer::Video;

// Four minutes of a tone as fragmented M4A and ffmpeg's ADTS copy of it, made once.
struct sAudio {
  // Both strings stay empty unless both files could be made, so checking one of them is enough.
  std::string m4a;
  std::string adts;
};

const sAudio& audio()
{
  // The static initialiser runs once per test process, so the costly encoding is shared by the
  // tests. The process id in the folder name keeps test programs running at the same time from
  // overwriting each other's files.
  static const sAudio made = [] {
    sAudio a;
    const std::string dir = std::filesystem::temp_directory_path() / ("yt-audio-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    if (makeFragmentedM4a(dir + "/a.m4a", 240, 44100, 2) && makeAdtsCopy(dir + "/a.m4a", dir + "/a.aac")) {
      const std::vector<uint8_t> m4a = readHostFile(dir + "/a.m4a");
      const std::vector<uint8_t> adts = readHostFile(dir + "/a.aac");
      a.m4a.assign(m4a.begin(), m4a.end());
      a.adts.assign(adts.begin(), adts.end());
    }
    std::filesystem::remove_all(dir);
    return a;
  }();
  return made;
}

// Joins the catalogue and speech fixtures with a fake video service. The service addresses point
// at local fakes, and serveVideo must run before a node's first lookup, since it scripts both the
// link answer and the audio behind it.
class cYoutubeNodesTest : public node_test::cCatalogNodeTest<speech_test::cSpeechTest> {
protected:
  static constexpr const char* kVideo = "vid-1";

  cYoutubeNodesTest()
  {
    known({"SAY_SEARCH_TEXT", "ENTER_SEARCH_TEXT", "SEARCH", "VOICE_SEARCH_HINT", "TEXT_SEARCH_HINT", "STOP", "ERROR",
           "NO_EXTERNAL_CARD", "SAVE_AUDIOFILE", "EQ_SETTINGS", "CONTEXT_MENU", "EXIT_MENU", "CREATE_FOLDER_PODCAST_ERROR", "CANCELLED_1"});
    webhelpers_test::setServiceBase(eServiceCatalog, m_catalog->catalogBase());
    webhelpers_test::setServiceBase(eServiceLinkProxy, m_catalog->linkProxyBase());
    m_catalog->setToken("tok-yt");
    m_root.makeDir("/Internal Card/RUNTIME/TMP");
    m_root.makeDir("/Internal Card/RUNTIME/LOGS");
  }
  ~cYoutubeNodesTest() override { webhelpers_test::setServiceBase(eServiceLinkProxy, ""); }

  void SetUp() override
  {
    cSpeechTest::SetUp();
    // A fatal failure in SetUp keeps the test body from running, so a host without a working
    // ffmpeg reports this message and not a row of playback failures.
    ASSERT_FALSE(audio().m4a.empty()) << "ffmpeg made no M4A";
  }

  // Serves the video's audio and scripts its link conversation.
  void serveVideo(const std::string& id, size_t bytesPerSecond = 0)
  {
    // The audio is served first because the link conversation has to hand out the URL that this
    // call returns. The size goes with it and must match the served bytes.
    const std::string url = m_youtube.serveAudio(id, audio().m4a, bytesPerSecond);
    cFakeYoutubeServer::scriptLink(*m_catalog, cFakeYoutubeServer::watchPage("youtube.com", id), url,
                                   audio().m4a.size());
  }

  // Needs both conditions in the same reading: a paused stream beyond `ms` does not count. It
  // gives up after 30 seconds, so callers must assert the result.
  static bool playsBeyond(YoutubeVideoNode& node, int64_t ms)
  {
    return scripted_wait_until([&] { return node.demuxer().isPlaying() && node.demuxer().playtime() > ms; },
                               std::chrono::seconds(30));
  }

  // m_plain belongs to the base fixture, which is constructed before this member.
  cFakeYoutubeServer m_youtube{m_plain};
};

TEST_F(cYoutubeNodesTest, AVoiceSearchListsTheCompleteVideosOfTheAnswer)
{
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("котики"));
  // The middle video has an empty signature. Three entries are served and two nodes are expected,
  // which shows that one incomplete entry neither becomes a node nor ends the list.
  const std::string search = m_youtube.serveSearch(
      "/youtube/search", {{"Первое", "a1", "s1"}, {"Без подписи", "a2", "", false, false, true}, {"Третье", "a3", "s3"}});
  YoutubeSearchNode node(cp1251("Голосовой поиск"), search, false);
  EXPECT_EQ(node.nodeKind(), eNodeList);
  node.execute();
  EXPECT_EQ(heardTill("VOICE_SEARCH_HINT"), (Ids{"text:Голосовой поиск", "VOICE_SEARCH_HINT"}));

  node.createChildren();
  const Ids said = heardTill("text:котики");
  // Asserted before the ends are compared, since said.end() - 2 needs at least two entries.
  ASSERT_GE(said.size(), 3u);
  EXPECT_EQ(said.front(), "SAY_SEARCH_TEXT");
  // Only the first and the last two utterances are compared; what the recogniser itself says
  // between them is left open.
  EXPECT_EQ(std::vector<std::string>(said.end() - 2, said.end()), (Ids{"SEARCH", "text:котики"}));
  EXPECT_EQ(m_youtube.queries(), std::vector<std::string>{"котики"});
  ASSERT_EQ(node.childCount(), 2) << "the video without d_sign makes no node";
  auto* first = dynamic_cast<YoutubeVideoNode*>(node.child(0));
  auto* third = dynamic_cast<YoutubeVideoNode*>(node.child(1));
  ASSERT_TRUE(first && third);
  EXPECT_EQ(first->title(), cp1251("Первое"));
  EXPECT_EQ(first->videoId(), "a1");
  EXPECT_EQ(first->dSign(), "s1");
  // Child 1 is "a3", not "a2": the nodes close up over the skipped entry and keep the order of the
  // answer.
  EXPECT_EQ(third->videoId(), "a3");
  EXPECT_EQ(first->nodeKind(), eNodeLeaf);
  // Deletes the children, so `first` and `third` must not be used after this call.
  node.removeChildren();
  EXPECT_EQ(node.childCount(), 0);
}

TEST_F(cYoutubeNodesTest, AnAnswerThatIsNoListGivesNoChildren)
{
  m_service.answerLines(cFakeRecognitionServer::finalAnswer("котики"));
  // Each case breaks one condition only. The first has status 200 but no XML, so it gets as far as
  // the parser; the second has a well-formed video list that must be refused for its status 500
  // alone.
  const struct {
    const char* name;
    std::string text;
    int status;
  } cases[] = {{"not XML", "<html><body>Service unavailable", 200},
               {"error status", cFakeYoutubeServer::searchXml({{"A", "a", "s"}}), 500}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    YoutubeSearchNode node(cp1251("Поиск"), m_youtube.serveSearchText("/s/" + std::to_string(c.status), c.text, c.status),
                           false);
    node.createChildren();
    EXPECT_EQ(node.childCount(), 0);
  }
  // Two queries for two cases prove that both requests went out, so the empty lists come from the
  // answers and not from a failed recognition.
  EXPECT_EQ(m_youtube.queries().size(), 2u);

  // Nothing recognised: no request and no word beyond the recogniser's own.
  heard();
  m_service.answerLines({"{\"result\":[]}"});
  YoutubeSearchNode silent(cp1251("Поиск"), m_youtube.serveSearchText("/s/silent", "", 200), false);
  silent.createChildren();
  EXPECT_EQ(silent.childCount(), 0);
  // Still 2: an empty query returns before any request is made.
  EXPECT_EQ(m_youtube.queries().size(), 2u);
  const Ids said = heardTill("SPEECH_REC_FAILED");
  EXPECT_EQ(std::count(said.begin(), said.end(), "SEARCH"), 0);
}

TEST_F(cYoutubeNodesTest, StopKeepsThePositionAndPlayGoesOnWithoutANewLookup)
{
  serveVideo(kVideo, 256 * 1024);
  YoutubeVideoNode node(cp1251("Видео"), kVideo, "sig");
  {
    // The block ends this run before the same node is played again; two runs at once would share
    // its demultiplexer and keys.
    cRun play(*this, node);
    ASSERT_TRUE(playsBeyond(node, 3000));
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(play.returned());
  }
  EXPECT_EQ(heardTill("STOP"), Ids{"STOP"});
  EXPECT_EQ(m_catalog->linkRequests(), 1u) << "Play ran the link conversation";
  EXPECT_EQ(node.format().format_id, "140");
  const int64_t stopped = node.resumePosition();
  EXPECT_GT(stopped, 3000);
  // Paused, not closed, is what lets the next play resume without a lookup or a new audio request.
  EXPECT_TRUE(node.demuxer().isPaused());

  {
    cRun play(*this, node);
    // One second beyond the stop position shows that the stream really moves on, not merely that
    // it reports its old position.
    ASSERT_TRUE(playsBeyond(node, stopped + 1000));
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(play.returned());
  }
  EXPECT_GT(node.resumePosition(), stopped + 1000);
  EXPECT_EQ(m_catalog->linkRequests(), 1u) << "the format is kept";
  EXPECT_EQ(m_youtube.audioRequests(kVideo), 1u) << "the download goes on";

  // Leaving the stopped node gives the download up; Play on the way back reopens at the kept
  // position.
  node.onLeave();
  EXPECT_FALSE(node.demuxer().isStarted());
  const int64_t kept = node.resumePosition();
  {
    cRun play(*this, node);
    ASSERT_TRUE(playsBeyond(node, kept));
    // Down closes the source without storing a position, so resumePosition must still be that of
    // the second Stop.
    tap(KBD_BIT_JOYSTICK_DOWN);
    ASSERT_TRUE(play.returned());
  }
  EXPECT_EQ(kbd_take_pending_key(), eScanJoystickDown) << "Down stays for the navigator";
  EXPECT_FALSE(node.demuxer().isStarted()) << "Down during playback gives the download up";
  EXPECT_EQ(node.resumePosition(), kept);
  {
    cRun play(*this, node);
    ASSERT_TRUE(scripted_wait_until([&] { return node.demuxer().isPlaying(); }, std::chrono::seconds(30)));
    // The lower bound excludes a start from the beginning: `kept` is above 4000, being more than
    // 1000 past a stop beyond 3000, so at least 3000 is demanded here. The upper bound leaves ten
    // seconds for a late reading.
    EXPECT_GE(node.demuxer().playtime(), kept - 1000) << "starts at the kept position";
    EXPECT_LT(node.demuxer().playtime(), kept + 10000);
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(play.returned());
  }
  // Three audio requests: the first play, the one after onLeave and the one after Down. Resuming
  // after the first Stop added none.
  EXPECT_EQ(m_youtube.audioRequests(kVideo), 3u);
  EXPECT_EQ(m_catalog->linkRequests(), 1u);
}

TEST_F(cYoutubeNodesTest, HeldRightStepsFifteenSecondsThenThirty)
{
  serveVideo(kVideo);
  YoutubeVideoNode node(cp1251("Видео"), kVideo, "sig");
  cRun play(*this, node);
  ASSERT_TRUE(playsBeyond(node, 1000));
  // The jumps are measured after the download is done, so that their size does not depend on how
  // much of the track has arrived.
  ASSERT_TRUE(scripted_wait_until([&] { return node.demuxer().workerOutcome() == cAacDemuxer::eOutcomeDone; },
                                  std::chrono::seconds(30)));

  // The jumps of the play position while Right is held. A position counts once the next one
  // confirms it, as a reading taken while a step reopens the stream may be off.
  auto jumpsWhileHeld = [&](size_t wanted) {
    std::vector<int64_t> jumps;
    // Taken while playback runs steadily, so that even a first jump made before the next
    // reading is measured from here.
    int64_t last = node.demuxer().playtime();
    // `last` is the previous raw reading, `stable` the last confirmed one. Jumps are measured from
    // `stable`.
    int64_t stable = last;
    m_keys.press(KBD_BIT_JOYSTICK_RIGHT);
    m_keys.ticks(6);
    scripted_wait_until(
        [&] {
          if (!node.demuxer().isPlaying()) return false;
          const int64_t now = node.demuxer().playtime();
          // Two readings at most 500 ms apart confirm each other. From a stable 2000, a reading of
          // 17100 is 15100 ahead and only becomes `last`; the next, 17200, confirms it and records
          // a jump of 15200. Advances of up to 5000 are taken as ordinary playback.
          if (last >= 0 && now >= last && now - last <= 500) {
            if (stable >= 0 && now - stable > 5000) jumps.push_back(now - stable);
            stable = now;
          }
          last = now;
          return jumps.size() >= wanted;
        },
        std::chrono::seconds(30));
    // Released before returning, also after a timeout, so that the hold cannot leak into the next
    // measurement.
    m_keys.release();
    m_keys.ticks(1);
    return jumps;
  };
  // A busy host takes its readings late, and playback moves on between them: a jump reads
  // longer than its step, or shorter by a reopening's pause. The upper bound shows that it is
  // not the next longer step.
  const auto stepOf = [](int64_t jump, int64_t step) { return jump > step - 2500 && jump < step + step / 2; };
  const std::vector<int64_t> jumps = jumpsWhileHeld(3);
  ASSERT_EQ(jumps.size(), 3u);
  EXPECT_TRUE(stepOf(jumps[0], 15000)) << jumps[0];
  EXPECT_TRUE(stepOf(jumps[1], 30000)) << jumps[1];
  // The third jump repeats 30000 because the step stays at the last table entry. Together the
  // three cover 75 seconds, well inside the 240-second track.
  EXPECT_TRUE(stepOf(jumps[2], 30000)) << jumps[2];

  // Released, playback goes on from there, and the next hold starts small again.
  ASSERT_TRUE(scripted_wait_until([&] { return node.demuxer().isPlaying(); }));
  // Waiting for another second of playback separates the two holds and gives the second one a
  // steady starting point.
  ASSERT_TRUE(playsBeyond(node, node.demuxer().playtime() + 1000));
  const std::vector<int64_t> again = jumpsWhileHeld(1);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_TRUE(stepOf(again[0], 15000)) << again[0] << ": a new hold starts with 15 s again";
  tap(KBD_BIT_STOP);
  EXPECT_TRUE(play.returned());
}

TEST_F(cYoutubeNodesTest, SaveWritesTheWholeTrackToPodcasts)
{
  serveVideo(kVideo, 2048 * 1024);
  // The colon in the title makes the file name differ from the title, so the save has to go
  // through the escaping of names.
  YoutubeVideoNode node(cp1251("Лекция: часть 1"), kVideo, "sig");

  // No card: the lookup runs, nothing is downloaded.
  m_root.remove("/External Card");
  EXPECT_FALSE(node.saveAudio());
  EXPECT_EQ(heardTill("NO_EXTERNAL_CARD"), Ids{"NO_EXTERNAL_CARD"});
  // saveAudio looks for the card after the lookup but before it opens the source, hence a link
  // request and no audio request.
  EXPECT_EQ(m_youtube.audioRequests(kVideo), 0u);

  // A stopped playback's download is the one the save waits for.
  {
    // This play finds the format kept by the failed save. Its Stop leaves the source paused and
    // started, which is the state in which saveAudio skips openSource.
    cRun play(*this, node);
    ASSERT_TRUE(playsBeyond(node, 1000));
    tap(KBD_BIT_STOP);
    ASSERT_TRUE(play.returned());
  }
  EXPECT_EQ(m_youtube.audioRequests(kVideo), 1u);

  m_root.makeDir("/External Card");
  ASSERT_TRUE(node.saveAudio());
  // The count is the same as before the save; opening a second source would make it 2.
  EXPECT_EQ(m_youtube.audioRequests(kVideo), 1u) << "no second download";
  EXPECT_FALSE(node.demuxer().isStarted()) << "the save closes the demultiplexer";
  std::vector<std::string> saved;
  for (const auto& entry : std::filesystem::directory_iterator(m_root.hostPath("/External Card/Podcasts")))
    saved.push_back(entry.path().filename().string());
  // The whole folder is listed, so a leftover partial file or a second copy would fail the test as
  // well.
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0], iconv_cp1251_to_utf8(escape_file_name(cp1251("Лекция: часть 1"), 260)) + ".aac");
  const std::string bytes = m_root.readFile("/External Card/Podcasts/" + saved[0]);
  EXPECT_EQ(bytes.size(), audio().adts.size());
  // Compared as a bool so that a mismatch does not print both audio files. The service sent M4A,
  // so equality with the ADTS copy shows that the repackaged track was saved and not the raw
  // download.
  EXPECT_TRUE(bytes == audio().adts) << "the saved file is the track's ADTS audio";
  // One lookup serves the refused save, the play and the finished save.
  EXPECT_EQ(m_catalog->linkRequests(), 1u);
}

TEST_F(cYoutubeNodesTest, TheContextMenuPausesPlaybackWhichGoesOnAfterIt)
{
  serveVideo(kVideo);
  YoutubeVideoNode node(cp1251("Видео"), kVideo, "sig");
  cRun play(*this, node);
  ASSERT_TRUE(playsBeyond(node, 1000));
  heard();
  // Placed straight into the pending slot that the loop in execute polls, without going through
  // key bits.
  kbd_replace_pending_key(eScanContextMenu);
  EXPECT_EQ(heardTill("SAVE_AUDIOFILE"), (Ids{"CONTEXT_MENU", "SAVE_AUDIOFILE"}));
  // Checked while the menu is still open: execute pauses before contextMenu and resumes only after
  // it returns.
  EXPECT_TRUE(node.demuxer().isPaused());
  const int64_t paused = node.demuxer().playtime();
  // This Stop goes to the menu and closes it; the second one below reaches the playback loop. That
  // gives the order EXIT_MENU, then STOP.
  tap(KBD_BIT_STOP);
  ASSERT_TRUE(playsBeyond(node, paused + 1000)) << "playback goes on after the menu";
  tap(KBD_BIT_STOP);
  ASSERT_TRUE(play.returned());
  EXPECT_EQ(heardTill("STOP"), (Ids{"EXIT_MENU", "STOP"}));
}

TEST_F(cYoutubeNodesTest, LinkRowMakesAVoiceAndATypedSearch)
{
  // Comes before the link row is read, so that the online services are installed when its nodes
  // are made.
  onlineInstallServices();
  // One row yields two nodes, the voice search first. They differ in title and in the keyboard
  // flag.
  std::vector<VoiceMenuNode*> made = node_test::linkRowNodes("YouTube", "application/vnd.quorvane.kvra.youtube_search",
                                                             "search/yt", "https://catalog.example/opds/");
  ASSERT_EQ(made.size(), 2u);
  auto* voice = dynamic_cast<YoutubeSearchNode*>(made[0]);
  auto* typed = dynamic_cast<YoutubeSearchNode*>(made[1]);
  ASSERT_TRUE(voice && typed);
  EXPECT_EQ(voice->title(), cp1251("Голосовой YouTube"));
  EXPECT_EQ(typed->title(), cp1251("Текстовый YouTube"));
  EXPECT_FALSE(voice->keyboard());
  EXPECT_TRUE(typed->keyboard());
  // The row's relative link is resolved against the catalogue address, since a search node needs
  // an absolute one.
  EXPECT_EQ(voice->searchUrl(), "https://catalog.example/opds/search/yt");
  // No parent took these nodes over, so the test deletes them itself.
  for (VoiceMenuNode* node : made) delete node;
}

}  // namespace
