// Played channels on the null and capture devices: the position is what the device consumed,
// the capture holds exactly what was played, position syncs fire where they are set, and
// stopping, pausing, seeking and freeing work from anywhere, syncs included.
#include "platform/bass/bass.h"
#include "platform/bass/tests/bass_test_support.h"
#include "platform/clock/clock.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <map>

using namespace bass_test;

namespace {

constexpr int kRate = 8000;
constexpr QWORD kBytesPerMs = kRate * 2 * 2 / 1000;

class cBassPlaybackTest : public cBassTest {
protected:
  // Stereo PCM whose samples all differ, as a WAV image in memory.
  HSTREAM playable(int seconds, DWORD flags = 0) {
    m_wav = makeWav(kRate, 2, seconds * kRate);
    return BASS_StreamCreateFile(TRUE, m_wav.data(), 0, m_wav.size(), flags);
  }
  void capture() {
    m_capture = fixture("played.wav");
    setenv("VOCAMOR_AUDIO", ("capture:" + m_capture).c_str(), 1);
  }
  std::string m_wav;
  std::string m_capture;
};

struct sEvents {
  std::mutex mutex;
  std::vector<std::pair<QWORD, QWORD>> positions; // (sync position, position when it ran)
  std::atomic<int> ends{0};
  std::atomic<int> frees{0};
};

void CALLBACK countEnd(HSYNC, DWORD, DWORD, void* user) { ++static_cast<sEvents*>(user)->ends; }
void CALLBACK countFree(HSYNC, DWORD, DWORD, void* user) { ++static_cast<sEvents*>(user)->frees; }

TEST_F(cBassPlaybackTest, PositionFollowsProgramTimeOnTheNullDevice) {
  clock_set_time_scale(10);
  constexpr double kLengthMs = 6000;
  HSTREAM stream = playable(6);
  ASSERT_NE(stream, 0u);
  sEvents events;
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, countEnd, &events);
  auto heardMs = [stream] {
    return BASS_ChannelBytes2Seconds(stream, BASS_ChannelGetPosition(stream, BASS_POS_BYTE)) * 1000;
  };
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return heardMs() > 0; }));
  // Measured from the first sound on; clock reads on both sides of every position read, the
  // first one included, so a thread that runs late does not count against the position. A
  // sample that a busy host takes late may find the stream played out: the position then stands
  // at its end.
  uint32_t start = GetTickCount();
  double heardAtStart = heardMs();
  double startRead = GetTickCount() - start;
  for (int sample = 0; sample < 8; ++sample) {
    Sleep(500);
    double before = GetTickCount() - start;
    double heard = heardMs() - heardAtStart;
    double after = GetTickCount() - start;
    EXPECT_GE(heard, std::min(before - startRead - 150.0, kLengthMs - heardAtStart)) << "sample " << sample;
    EXPECT_LE(heard, after + 150.0) << "sample " << sample;
  }
  EXPECT_TRUE(waitFor([&] { return events.ends == 1; }));
  EXPECT_GE(GetTickCount() - start, kLengthMs - heardAtStart - 150);
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), wavData(m_wav).size());
}

TEST_F(cBassPlaybackTest, CaptureHoldsExactlyWhatWasPlayedAcrossPauseAndStop) {
  clock_set_time_scale(20);
  capture();
  HSTREAM stream = playable(3);
  ASSERT_NE(stream, 0u);
  sEvents events;
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, countEnd, &events);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > 500 * kBytesPerMs; }));
  ASSERT_TRUE(BASS_ChannelPause(stream));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
  EXPECT_FALSE(BASS_ChannelPause(stream));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_ALREADY);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return BASS_ChannelGetPosition(stream, BASS_POS_BYTE) > 1500 * kBytesPerMs; }));
  ASSERT_TRUE(BASS_ChannelStop(stream));
  QWORD stoppedAt = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return events.ends == 1; }));
  ASSERT_TRUE(BASS_StreamFree(stream));

  // What was heard before the stop, then everything from the stop position on.
  std::string pcm = wavData(m_wav);
  std::string played = wavFileData(m_capture);
  ASSERT_GE(played.size(), pcm.size());
  EXPECT_EQ(played.substr(played.size() - (pcm.size() - stoppedAt)), pcm.substr(stoppedAt));
  EXPECT_EQ(played.substr(0, 1000), pcm.substr(0, 1000));
}

TEST_F(cBassPlaybackTest, CaptureOfAnUninterruptedPlayIsThePcm) {
  clock_set_time_scale(20);
  capture();
  HSTREAM stream = playable(2);
  sEvents events;
  BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, countEnd, &events);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return events.ends == 1; }));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  ASSERT_TRUE(BASS_StreamFree(stream));
  EXPECT_EQ(wavFileData(m_capture), wavData(m_wav));
}

struct sPositionLog {
  std::mutex mutex;
  std::vector<std::pair<QWORD, QWORD>> fired; // (sync position, channel position in the sync)
  bool stopInSync = false;
};

std::map<HSYNC, QWORD> g_syncPositions;

void CALLBACK notePosition(HSYNC sync, DWORD channel, DWORD, void* user) {
  auto* log = static_cast<sPositionLog*>(user);
  if (log->stopInSync) BASS_ChannelStop(channel);
  QWORD now = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
  std::lock_guard<std::mutex> lock(log->mutex);
  log->fired.emplace_back(g_syncPositions[sync], now);
}

TEST_F(cBassPlaybackTest, PositionSyncsFireAtTheirPositionsInOrder) {
  HSTREAM stream = playable(2);
  sPositionLog log;
  for (QWORD ms : {300, 700, 1200}) {
    HSYNC sync = BASS_ChannelSetSync(stream, BASS_SYNC_POS, ms * kBytesPerMs, notePosition, &log);
    ASSERT_NE(sync, 0u);
    g_syncPositions[sync] = ms * kBytesPerMs;
  }
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
  std::lock_guard<std::mutex> lock(log.mutex);
  ASSERT_EQ(log.fired.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log.fired[i].first, (std::array<QWORD, 3>{300, 700, 1200}[i] * kBytesPerMs));
    EXPECT_GE(log.fired[i].second, log.fired[i].first);
    EXPECT_LT(log.fired[i].second, log.fired[i].first + 300 * kBytesPerMs);
  }
}

TEST_F(cBassPlaybackTest, StopFromAPositionSyncHoldsThePositionThere) {
  HSTREAM stream = playable(3);
  sPositionLog log;
  log.stopInSync = true;
  HSYNC sync = BASS_ChannelSetSync(stream, BASS_SYNC_POS | BASS_SYNC_ONETIME, 1000 * kBytesPerMs, notePosition, &log);
  g_syncPositions[sync] = 1000 * kBytesPerMs;
  auto fired = [&log] {
    std::lock_guard<std::mutex> lock(log.mutex);
    return log.fired.size();
  };
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  // The channel reads as stopped while the sync that stopped it is still running.
  ASSERT_TRUE(waitFor([&] { return fired() == 1; }));
  ASSERT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  QWORD at = BASS_ChannelGetPosition(stream, BASS_POS_BYTE);
  {
    std::lock_guard<std::mutex> lock(log.mutex);
    ASSERT_EQ(log.fired.size(), 1u);
    EXPECT_EQ(at, log.fired[0].second);
  }
  EXPECT_GE(at, 1000 * kBytesPerMs);
  EXPECT_LT(at, 1300 * kBytesPerMs);
  // Playing on continues from there, and the one-time sync does not fire again.
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return BASS_ChannelIsActive(stream) == BASS_ACTIVE_STOPPED; }));
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), wavData(m_wav).size());
  std::lock_guard<std::mutex> lock(log.mutex);
  EXPECT_EQ(log.fired.size(), 1u);
}

struct sLoopLog {
  std::atomic<int> removing{0};
  std::atomic<int> counting{0};
  HSYNC removingSync = 0;
};

void CALLBACK removeItself(HSYNC sync, DWORD channel, DWORD, void* user) {
  ++static_cast<sLoopLog*>(user)->removing;
  BASS_ChannelRemoveSync(channel, sync);
}
void CALLBACK countLoop(HSYNC, DWORD, DWORD, void* user) { ++static_cast<sLoopLog*>(user)->counting; }

TEST_F(cBassPlaybackTest, LoopingStreamFiresEndEachTimeUntilTheSyncRemovesItself) {
  clock_set_time_scale(20);
  HSTREAM stream = playable(1, BASS_SAMPLE_LOOP);
  sLoopLog log;
  ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, removeItself, &log), 0u);
  ASSERT_NE(BASS_ChannelSetSync(stream, BASS_SYNC_END, 0, countLoop, &log), 0u);
  ASSERT_TRUE(BASS_ChannelPlay(stream, TRUE));
  ASSERT_TRUE(waitFor([&] { return log.counting >= 3; }));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PLAYING);
  EXPECT_EQ(log.removing, 1);
  // The stream would loop on past this body, its syncs counting into a log that is gone: the
  // library is freed here, which also runs every sync already queued.
  EXPECT_TRUE(BASS_Free());
}

TEST_F(cBassPlaybackTest, SetPositionWhilePausedStaysPausedAtTheTarget) {
  HSTREAM stream = playable(3);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(BASS_ChannelPause(stream));
  ASSERT_TRUE(BASS_ChannelSetPosition(stream, 2000 * kBytesPerMs, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_PAUSED);
  EXPECT_EQ(BASS_ChannelGetPosition(stream, BASS_POS_BYTE), 2000 * kBytesPerMs);
  EXPECT_FALSE(BASS_ChannelSetPosition(stream, 9000 * kBytesPerMs, BASS_POS_BYTE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_POSITION);
}

TEST_F(cBassPlaybackTest, AutoFreeStreamGoesAwayAfterItsEnd) {
  clock_set_time_scale(20);
  HSTREAM stream = playable(1, BASS_STREAM_AUTOFREE);
  sEvents events;
  BASS_ChannelSetSync(stream, BASS_SYNC_FREE, 0, countFree, &events);
  ASSERT_TRUE(BASS_ChannelPlay(stream, FALSE));
  ASSERT_TRUE(waitFor([&] { return events.frees == 1; }));
  EXPECT_EQ(BASS_ChannelIsActive(stream), BASS_ACTIVE_STOPPED);
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_HANDLE);
}

TEST_F(cBassPlaybackTest, DecodingChannelsAreNotPlayed) {
  HSTREAM stream = playable(1, BASS_STREAM_DECODE);
  EXPECT_FALSE(BASS_ChannelPlay(stream, FALSE));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_DECODE);
  char block[16];
  HSTREAM played = playable(1);
  EXPECT_EQ(BASS_ChannelGetData(played, block, sizeof(block)), static_cast<DWORD>(-1));
  EXPECT_EQ(BASS_ErrorGetCode(), BASS_ERROR_NOTAVAIL);
}

} // namespace
