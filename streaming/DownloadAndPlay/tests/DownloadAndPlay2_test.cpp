// The download-and-play object over the throttled fake web server: an episode in each form
// (an M4A also without a segment index) plays from its start and from 30 s while it downloads (what the device played is ffmpeg's
// decoding from there), the play time counts from the start offset, the stop range stops two
// seconds on, saving copies the chain's output to the card, the content type chooses the chain,
// and a server error, too little space and the Stop key end what they interrupt.
#include "streaming/DownloadAndPlay/tests/dap2_fixture.h"

#include "app/text/cu_convert.h"
#include "app/win32any/tests/sync_recorder.h"
#include "testsupport/cTranscriptReader.h"

#include <gmock/gmock.h>

#include <future>

using namespace dap2_test;

namespace {

// The frames of the start of playback that an AAC decoder, starting at a frame in mid-stream,
// still spends on building up its overlap.
size_t decoderSettleFrames(eKind kind)
{
  return kind == eM4a || kind == eM4aUnindexed || kind == eTs || kind == eM4aPlain || kind == eM4aPlainMovieLast ? 4096
                                                                                                               : 0;
}

struct sStartCase {
  eKind kind;
  uint32_t startMs;
};

class cDap2StartTest : public cDap2Test, public ::testing::WithParamInterface<sStartCase> {};

TEST_P(cDap2StartTest, PlaysFromTheStartTimeWhatFfmpegDecodesThere)
{
  const sEpisode& episode = episodes().at(GetParam().kind);
  const uint32_t startMs = GetParam().startMs;
  ASSERT_FALSE(episode.reference.empty());
  ASSERT_TRUE(open(episode, serve(episode)));
  ASSERT_EQ(m_player->startAt(startMs), 1) << log();
  EXPECT_TRUE(m_player->hasStream());
  // Nothing has played yet: the play time is the start offset.
  EXPECT_EQ(m_player->currenTimePos(), startMs);

  const std::vector<int16_t> played = playCaptured(startMs + 1500);
  const size_t skip = decoderSettleFrames(episode.kind);
  const long expected = static_cast<long>(startMs) * kRate / 1000;
  const sMatch match = bestMatch(episode.reference, played, skip, kRate, expected + static_cast<long>(skip) - kRate / 2,
                                 expected + static_cast<long>(skip) + kRate);
  ASSERT_GE(match.frame, 0) << "played " << played.size() / 2 << " frames";
  // The decoders are ffmpeg's on both sides: what played is its decoding, sample for sample.
  EXPECT_LT(match.relativeError, 1e-4) << "at frame " << match.frame;
  // The first frame played lies at the start time or within the index record after it.
  const double playedFromMs = (match.frame - static_cast<double>(skip)) * 1000.0 / kRate;
  EXPECT_GE(playedFromMs, startMs - 60.0);
  EXPECT_LT(playedFromMs, startMs + 300.0);
  if (startMs == 0 && (episode.kind == eMp3 || episode.kind == eAdts || episode.kind == eUnknown)) {
    EXPECT_EQ(match.frame, 0) << "the first decoded byte";
  }
}

std::string startName(const ::testing::TestParamInfo<sStartCase>& info)
{
  static const char* const kLabels[] = {"Mp3",     "Adts",       "M4a",      "Ts",
                                        "Unknown", "M4aNoIndex", "M4aPlain", "M4aMovieLast"};
  return std::string(kLabels[info.param.kind]) + "At" + std::to_string(info.param.startMs / 1000) + "s";
}

INSTANTIATE_TEST_SUITE_P(Episodes, cDap2StartTest,
                         ::testing::Values(sStartCase{eMp3, 0}, sStartCase{eAdts, 0}, sStartCase{eM4a, 0},
                                           sStartCase{eTs, 0}, sStartCase{eUnknown, 0}, sStartCase{eMp3, 30000},
                                           sStartCase{eAdts, 30000}, sStartCase{eM4a, 30000},
                                           sStartCase{eTs, 30000}, sStartCase{eM4aUnindexed, 0},
                                           sStartCase{eM4aUnindexed, 30000}, sStartCase{eM4aPlain, 0},
                                           sStartCase{eM4aPlain, 30000}, sStartCase{eM4aPlainMovieLast, 0},
                                           sStartCase{eM4aPlainMovieLast, 30000}),
                         startName);

// An ordinary M4A is no fragmented file: the MP4 filter passes it to the decoder as it is,
// whichever end its movie box lies at, and the transcript tells where each stream began.
TEST_F(cDap2Test, APlainM4aGoesToTheDecoderAndTheTranscriptTellsEachStart)
{
  for (eKind kind : {eM4aPlain, eM4aPlainMovieLast, eM4a}) {
    const sEpisode& episode = episodes().at(kind);
    SCOPED_TRACE(episode.label);
    m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
    m_player->setLogCallback(ownerLog);
    const std::string url = serve(episode, 0);
    ASSERT_TRUE(open(episode, url));
    EXPECT_EQ(m_player->null_filter().parent(), &m_player->isobmff_filter());
    const bool plain = kind != eM4a;
    EXPECT_EQ(m_player->plain_mp4(), plain);
    EXPECT_EQ(m_player->isobmff_filter().passes_through(), plain);
    newLines();
    ASSERT_EQ(m_player->startAt(0), 1) << log();
    ASSERT_TRUE(m_player->play());
    EXPECT_TRUE(m_player->pause() >= 0);
    ASSERT_TRUE(m_player->resume());
    m_player->stop();
    ASSERT_EQ(m_player->startAt(21000), 1) << log();
    EXPECT_EQ(m_player->currenTimePos(), 21000);
    ASSERT_TRUE(m_player->resume());
    ASSERT_TRUE(waitFor([&] { return m_player->currenTimePos() > 21200; }));
    m_player->stop();
    // One line per new stream, none for the resumption of a paused one.
    EXPECT_THAT(newLines(), ::testing::ElementsAre("file " + url + " from 0 ms", "file " + url + " from 21000 ms"));
  }
  // Sent as a type that names no format, it is still known by its first boxes; an MP3 so sent
  // is not taken for one.
  for (eKind kind : {eM4aPlainMovieLast, eMp3}) {
    const sEpisode& episode = episodes().at(kind);
    SCOPED_TRACE(episode.label);
    m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
    ASSERT_TRUE(m_player->OpenDownloader(8, "untyped", serve(episode, 0), "application/octet-stream", "", nullptr,
                                         static_cast<uint32_t>(episode.body.size())));
    EXPECT_EQ(m_player->null_filter().parent(), m_player.get());
    EXPECT_EQ(m_player->plain_mp4(), kind == eM4aPlainMovieLast);
    EXPECT_EQ(m_player->startAt(21000), kind == eM4aPlainMovieLast ? 1 : -1);
  }
}

TEST_F(cDap2Test, AChainWithoutAnIndexStartsOnlyAtTheBeginning)
{
  const sEpisode& episode = episodes().at(eUnknown);
  ASSERT_TRUE(open(episode, serve(episode, 0)));
  EXPECT_EQ(m_player->startAt(30000), -1);
  EXPECT_FALSE(m_player->hasStream());
  m_player->stop();
  EXPECT_EQ(m_player->startAt(0), 1);
}

TEST_F(cDap2Test, PlayTimeCountsFromTheStartOffsetAcrossPauseAndARestart)
{
  const sEpisode& episode = episodes().at(eMp3);
  ASSERT_TRUE(open(episode, serve(episode)));
  ASSERT_EQ(m_player->startAt(12000), 1);
  ASSERT_TRUE(m_player->play());
  ASSERT_TRUE(waitFor([&] { return m_player->currenTimePos() > 12500; }));
  const int64_t paused = m_player->pause();
  EXPECT_TRUE(m_player->isPaused());
  EXPECT_FALSE(m_player->isPlaying());
  EXPECT_EQ(m_player->currenTimePos(), paused);
  EXPECT_TRUE(m_player->resume());
  EXPECT_TRUE(m_player->isPlaying());
  const int64_t stopped = m_player->stop();
  EXPECT_GE(stopped, paused);
  EXPECT_FALSE(m_player->hasStream());
  EXPECT_EQ(m_player->currenTimePos(), 0);

  // A new start at an earlier time counts from there.
  ASSERT_EQ(m_player->startAt(3000), 1);
  EXPECT_EQ(m_player->currenTimePos(), 3000);
  ASSERT_TRUE(m_player->play());
  ASSERT_TRUE(waitFor([&] { return m_player->currenTimePos() > 3300; }));
  EXPECT_LT(m_player->currenTimePos(), 12000);
}

TEST_F(cDap2Test, TheStopRangeStopsPlaybackTwoSecondsOn)
{
  const sEpisode& episode = episodes().at(eMp3);
  ASSERT_TRUE(open(episode, serve(episode)));
  EXPECT_FALSE(m_player->setPlayTime2Sec());  // no stream yet
  ASSERT_EQ(m_player->startAt(20000), 1);
  ASSERT_TRUE(m_player->play());
  ASSERT_TRUE(waitFor([&] { return m_player->currenTimePos() > 20500; }));
  const int64_t before = m_player->currenTimePos();
  ASSERT_TRUE(m_player->setPlayTime2Sec());
  const int64_t after = m_player->currenTimePos();
  EXPECT_TRUE(m_player->isPlayTime2SecArmed());
  ASSERT_TRUE(waitFor([&] { return !m_player->isPlayTime2SecArmed(); }, std::chrono::seconds(20)))
      << "the range was not reached";
  EXPECT_FALSE(m_player->isPlaying());
  EXPECT_TRUE(m_player->hasStream());
  const int64_t stoppedAt = m_player->currenTimePos();
  EXPECT_GE(stoppedAt, before + 2000);
  EXPECT_LE(stoppedAt, after + 2000 + 500);
  // The sync logs after it has stopped the channel and marked the range reached.
  EXPECT_TRUE(
      waitFor([&] { return log().find("DownloadAndPlay2::BASS_SyncProc_2sec: stopped") != std::string::npos; }));

  // A removed range lets playback go on past it; the next step arms it again.
  ASSERT_TRUE(m_player->resume());
  ASSERT_TRUE(m_player->setPlayTime2Sec());
  m_player->unsetPlayTime2Sec();
  EXPECT_FALSE(m_player->isPlayTime2SecArmed());
  const int64_t released = m_player->currenTimePos();
  ASSERT_TRUE(waitFor([&] { return m_player->currenTimePos() > released + 2600; }));
  EXPECT_TRUE(m_player->isPlaying());
}

TEST_F(cDap2Test, TheEndOfTheEpisodeIsReportedOnce)
{
  const sEpisode& episode = episodes().at(eAdts);
  ASSERT_TRUE(open(episode, serve(episode, 0)));
  clock_set_time_scale(50);
  ASSERT_EQ(m_player->startAt(37000), 1);
  ASSERT_TRUE(m_player->play());
  ASSERT_TRUE(waitFor([&] {
    std::lock_guard<std::mutex> guard(m_owner.mutex);
    return !m_owner.events.empty();
  }));
  EXPECT_FALSE(m_player->isPlaying());
  EXPECT_GE(m_player->currenTimePos(), 39500);
  std::lock_guard<std::mutex> guard(m_owner.mutex);
  EXPECT_THAT(m_owner.events, ::testing::ElementsAre(DownloadAndPlay2::kEventEnd));
}

TEST_F(cDap2Test, StopWithoutAStreamReturnsZero)
{
  EXPECT_EQ(m_player->stop(), 0);
  m_player->LockSpeekKeys();
  EXPECT_EQ(m_player->stop(), 0);
  EXPECT_FALSE(m_player->hasStream());
}

struct sSaveCase {
  eKind kind;
  const char* extension;
};

std::string saveName(const ::testing::TestParamInfo<sSaveCase>& info)
{
  static const char* const kLabels[] = {"Mp3",     "Adts",       "M4a",      "Ts",
                                        "Unknown", "M4aNoIndex", "M4aPlain", "M4aMovieLast"};
  return kLabels[info.param.kind];
}

class cDap2SaveTest : public cDap2Test, public ::testing::WithParamInterface<sSaveCase> {};

TEST_P(cDap2SaveTest, SavingCopiesTheChainsOutputToThePodcastsFolder)
{
  const sEpisode& episode = episodes().at(GetParam().kind);
  // A name that tries to climb out of the folder stays one file name inside it.
  ASSERT_TRUE(open(episode, serve(episode), "../../Internal Card/x"));
  ASSERT_EQ(m_player->startAt(0), 1);
  cSyncRecorder syncs;
  EXPECT_EQ(m_player->saveToCard(), 1) << log();

  const std::string temporary = cu_unicode_to_cp1251(m_player->null_filter().output_file());
  const std::string prefix = "/Internal Card/RUNTIME/TMP/7-";
  ASSERT_EQ(temporary.rfind(prefix, 0), 0u) << temporary;
  const std::string name = temporary.substr(prefix.size() - 2);
  EXPECT_EQ(name.find('/'), std::string::npos) << name;
  EXPECT_EQ(name.substr(name.size() - std::strlen(GetParam().extension)), GetParam().extension);
  const std::string saved = "/External Card/Podcasts/" + name;
  ASSERT_TRUE(m_root.exists(saved)) << saved;
  const std::string bytes = m_root.readFile(saved);
  EXPECT_EQ(bytes, m_root.readFile(temporary));
  // On the card, with its name, by the time it is said to be saved.
  const cSyncRecorder::sSync* data = syncs.find(m_root.hostPath(saved), false);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->size, static_cast<long long>(bytes.size()));
  EXPECT_NE(syncs.find(m_root.hostPath("/External Card/Podcasts"), true), nullptr);
  if (episode.kind == eUnknown || episode.kind == eM4aPlain || episode.kind == eM4aPlainMovieLast) {
    // Played as it came: the download itself is saved.
    EXPECT_EQ(bytes, episode.body);
  } else if (episode.kind == eMp3) {
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  } else {
    EXPECT_EQ(static_cast<uint8_t>(bytes[0]), 0xFF) << "an ADTS frame";
  }
  EXPECT_EQ(std::filesystem::directory_iterator(m_root.hostPath("/External Card/Podcasts"))->path().filename(),
            name);
}

INSTANTIATE_TEST_SUITE_P(Episodes, cDap2SaveTest,
                         ::testing::Values(sSaveCase{eMp3, ".wav"}, sSaveCase{eM4a, ".aac"}, sSaveCase{eTs, ".aac"},
                                           sSaveCase{eUnknown, "x"}, sSaveCase{eM4aPlainMovieLast, ".m4a"}),
                         saveName);

TEST_F(cDap2Test, ABreakKeyCancelsTheWaitForTheDownloadAndAFailedCopyIsSpoken)
{
  const sEpisode& episode = episodes().at(eUnknown);
  ASSERT_TRUE(open(episode, serve(episode, 16 * 1024)));
  auto saving = std::async(std::launch::async, [&] { return m_player->saveToCard(); });
  // One press, as a user gives: the wait takes the key from the keyboard's mailbox, where it
  // stays until then. A key pressed again while the cancellation is said would cut that prompt.
  m_keys.press(KBD_BIT_STOP);
  m_keys.release();
  ASSERT_EQ(saving.wait_for(clock_host_bound(std::chrono::seconds(15))), std::future_status::ready)
      << "saveToCard did not return";
  EXPECT_EQ(saving.get(), 0);
  EXPECT_EQ(kbd_pending_key(), 0) << "the cancelling key was left for the next loop";
  EXPECT_THAT(heardUntil("CANCELLED_1"), ::testing::Contains("CANCELLED_1"));
  EXPECT_FALSE(m_root.exists("/External Card/Podcasts"));

  // Without the card's folder the copy fails: the error and its reason are said.
  while (kbd_take_pending_key() != 0) {
  }
  m_root.remove("/External Card");
  m_server.throttle("/episode-unknown", 0);
  m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
  ASSERT_TRUE(open(episode, serve(episode, 0)));
  EXPECT_EQ(m_player->saveToCard(), -1);
  const spoken_test::Ids said = heardUntil("ERROR");
  EXPECT_THAT(said, ::testing::Contains("ERROR"));
  // The copy's failure and the system's reason, as texts.
  EXPECT_THAT(said, ::testing::Contains("text").Times(2));
}

TEST_F(cDap2Test, GetResponseClosesTheChainAndTellsTheAnswer)
{
  const sEpisode& episode = episodes().at(eMp3);
  ASSERT_TRUE(open(episode, serve(episode, 0)));
  ASSERT_EQ(m_player->startAt(0), 1);
  m_player->stop();
  std::string text, type;
  long status = 0;
  ASSERT_TRUE(m_player->GetResponse(&text, &type, &status));
  EXPECT_EQ(status, 200);
  EXPECT_EQ(type, "audio/mpeg");
  EXPECT_EQ(text, "");
  EXPECT_EQ(m_player->null_filter().state(), eStateClosed);
  EXPECT_EQ(m_player->indexer_filter().state(), eStateClosed);
  // Deleting the object deletes the chain's temporary files.
  const std::string wav = cu_unicode_to_cp1251(m_player->null_filter().output_file());
  EXPECT_TRUE(m_root.exists(wav));
  m_player.reset();
  EXPECT_FALSE(m_root.exists(wav));
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/TMP/7-Episode.mp3"));
}

TEST_F(cDap2Test, TheContentTypeChoosesTheChain)
{
  const sEpisode& episode = episodes().at(eMp3);
  enum eParent { eIndexer, eIsobmff, eTs, eSource };
  auto parentOf = [this](eParent parent) -> MyBassFilterBase* {
    switch (parent) {
    case eIndexer: return &m_player->indexer_filter();
    case eIsobmff: return &m_player->isobmff_filter();
    case eTs: return &m_player->ts_filter();
    case eSource: break;
    }
    return m_player.get();
  };
  struct sCase {
    const char* type;
    eParent parent;
  };
  const sCase cases[] = {
      {"AUDIO/MPEG", eIndexer},   {"Audio/Mp3", eIndexer}, {"audio/X-MS-WMA", eIndexer},
      {"audio/Vorbis", eIndexer}, {"audio/x-M4A", eIsobmff}, {"audio/M4A", eIsobmff}, {"video/mp2t", eTs},
      {"audio/mpeg; charset=binary", eSource}, {"text/html", eSource},
  };
  m_server.serve("/e", episode.body, "audio/mpeg");
  for (const sCase& c : cases) {
    m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
    // With a MIME type and a length the server is not asked.
    m_player->OpenDownloader(1, "e", m_server.url("/e"), c.type, "", nullptr,
                             static_cast<uint32_t>(episode.body.size()));
    EXPECT_EQ(m_player->content_type(), c.type);
    EXPECT_EQ(m_player->null_filter().parent(), parentOf(c.parent)) << c.type;
  }
  EXPECT_EQ(m_server.count("HEAD", "/e"), 0u);

  // A MIME type without a length still asks the server, and the given type holds.
  m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
  ASSERT_TRUE(m_player->OpenDownloader(2, "e", m_server.url("/e"), "audio/mp4", "", nullptr, 0));
  EXPECT_EQ(m_server.count("HEAD", "/e"), 1u);
  EXPECT_EQ(m_player->null_filter().parent(), &m_player->isobmff_filter());
  // Without a MIME type the server's decides.
  m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
  ASSERT_TRUE(m_player->OpenDownloader(3, "e", m_server.url("/e"), "", "", nullptr, 0));
  EXPECT_EQ(m_player->content_type(), "audio/mpeg");
  EXPECT_EQ(m_player->null_filter().parent(), &m_player->indexer_filter());
}

TEST_F(cDap2Test, AServerErrorIsSpokenWithItsStatus)
{
  m_server.fail("/gone", 404);
  for (const char* mime : {"", "audio/mpeg"}) {
    m_player = std::make_unique<DownloadAndPlay2>(&m_owner);
    EXPECT_FALSE(m_player->OpenDownloader(1, "e", m_server.url("/gone"), mime, "", nullptr, 0)) << mime;
    const spoken_test::Ids said = heardUntil("SERVER_ERROR");
    // The message, 404 as its hundreds and units, a pause and the answer's text.
    EXPECT_THAT(said, ::testing::IsSupersetOf({"SERVER_ERROR", "400", "4", "silence", "text"})) << mime;
  }
}

TEST_F(cDap2Test, TooLittleSpaceEndsTheOpening)
{
  const sEpisode& episode = episodes().at(eMp3);
  const std::string url = serve(episode, 0);
  internal_card_free_bytes_override(50ull * 1024 * 1024);
  cTranscriptReader reader(m_transcript);
  auto opened = std::async(std::launch::async, [&] { return open(episode, url); });
  // The check offers the cleaning of the cache first; Stop declines it.
  ASSERT_TRUE(reader.waitForLine("MSGID_CONFIRM_PLEASE "));
  ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
  m_keys.press(KBD_BIT_STOP);
  m_keys.release();
  ASSERT_EQ(opened.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(opened.get());
  EXPECT_THAT(heardUntil("LOW_SPACE"), ::testing::Contains("LOW_SPACE"));
  EXPECT_EQ(m_server.count("GET", "/episode-mp3"), 0u);
}

TEST_F(cDap2Test, AnUnknownLengthAsksTheSpaceCheckOnlyForItsLevels)
{
  // 2 GiB free: enough for any episode, not for the 4 GiB that all ones would ask.
  internal_card_free_bytes_override(2 * kGiB);
  const sEpisode& episode = episodes().at(eMp3);
  m_server.serveWithoutLength("/nolength", episode.body, cFakeHttpServer::eLengthClose, "audio/mpeg");
  ASSERT_TRUE(m_player->OpenDownloader(4, "e", m_server.url("/nolength"), "", "", nullptr, 0)) << log();
  EXPECT_EQ(m_player->indexer_filter().download_length(), 0u);
  EXPECT_EQ(m_player->null_filter().source_length(), 0u);
  EXPECT_EQ(m_player->startAt(1000), 1) << log();
}

class cDap2StopTest : public cDap2Test, public ::testing::WithParamInterface<eKind> {};

// An MP3's index, or a plain M4A's movie at the end of the download.
TEST_P(cDap2StopTest, TheStopKeyEndsAWaitForTheStartTimeAtOnce)
{
  const sEpisode& episode = episodes().at(GetParam());
  // 30 s of the episode take a minute to download at this rate.
  ASSERT_TRUE(open(episode, serve(episode, 8 * 1024)));
  // The owner's thread subscribes the key and ends the subscription with stop.
  auto started = std::async(std::launch::async, [&] {
    const int result = m_player->startAt(30000);
    m_player->stop();
    return result;
  });
  // A key before the subscription is lost, so the key is pressed until the start gives up.
  ASSERT_TRUE(pressStopUntilReady(started)) << "startAt did not return";
  EXPECT_EQ(started.get(), 0);
  EXPECT_LT(m_player->bytes_written(), episode.body.size() * 3 / 4);
  EXPECT_FALSE(m_player->hasStream());
}

INSTANTIATE_TEST_SUITE_P(Episodes, cDap2StopTest, ::testing::Values(eMp3, eM4aPlainMovieLast),
                         [](const ::testing::TestParamInfo<eKind>& info) {
                           return std::string(info.param == eMp3 ? "Mp3" : "MovieLast");
                         });

}  // namespace
