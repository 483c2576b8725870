// Positions, ranges, callback shifts and the rate of plain playback, and how its stream
// creation fails: start near the end, stop positions, shifts past either end, Next and Previous
// handed to the callback, the speed keys, missing files and web servers' answers.
#include "sound/player/tests/player_test_support.h"

#include "platform/bass/bass_fx.h"
#include "sound/speech/speech_keys.h"
#include "testsupport/cFakeHttpServer.h"

#include <cmath>
#include <functional>
#include <vector>

using namespace player_test;

namespace {

// The callback's view of one call: every event with its position, and the shift to return for
// each (by call number; 0 beyond the list). An action may run at a given call.
struct sCallbackScript {
  std::vector<int> shifts;
  // Its length before an entry is added is the number of the current call, which ties shifts,
  // actions and entries to the same index.
  std::vector<std::pair<int, int>> seen;  // (event, position)
  std::function<void(size_t call, DWORD stream)> action;
};
sCallbackScript* g_callbacks = nullptr;

// Takes the call number before recording, so the first call is 0. The action runs before the shift
// is looked up, and a call beyond the list asks for no shift.
int recordingCallback(int event, int positionMs, int, int stream)
{
  sCallbackScript& script = *g_callbacks;
  const size_t call = script.seen.size();
  script.seen.emplace_back(event, positionMs);
  if (script.action) script.action(call, static_cast<DWORD>(stream));
  return call < script.shifts.size() ? script.shifts[call] : 0;
}

// Used with event 4, to tell results that report the end to the callback from those that do not.
bool sawEvent(const sCallbackScript& script, int event)
{
  for (const auto& [seenEvent, position] : script.seen) {
    if (seenEvent == event) return true;
  }
  return false;
}

class cPlayPositionsTest : public cPlayerTest {
protected:
  void TearDown() override
  {
    // The script is a local of the test body, so the pointer must not stay behind.
    g_callbacks = nullptr;
    cPlayerTest::TearDown();
  }

  // Plays with the script as the callback; the result.
  int play(cPlayFile3& player, sCallbackScript& script, const std::string& path, int startMs, int stopMs = 0,
           bool keepTempo = false, bool navToCallback = false)
  {
    g_callbacks = &script;
    player.m_callback = recordingCallback;
    return player.play(path.c_str(), startMs, stopMs, keepTempo, navToCallback, 0, 0, 1, -1);
  }

  // Stops the call at the first poll round while playing.
  static void stopAtFirstRound(size_t call, DWORD)
  {
    // Call 0 comes before playback starts, so call 1 is the first made while playing.
    if (call == 1) tap(eScanStop);
  }
};

TEST_F(cPlayPositionsTest, StartingFifteenSecondsBeforeTheEnd)
{
  // One file longer than 15 s and one shorter: the first starts near 45000 ms, the second has no
  // such point and starts at 0.
  for (double seconds : {60.0, 14.0}) {
    const std::string path = mp3("tone.mp3", seconds);
    cLogCapture log;
    cPlayFile3 player;
    sCallbackScript script{{}, {}, stopAtFirstRound};
    // A start of -2 is no position but asks for 15 seconds before the end.
    EXPECT_EQ(play(player, script, path, -2), ePlayStop);
    const int duration = static_cast<int>(player.m_durationMs);
    EXPECT_NEAR(duration, seconds * 1000, 100);
    const int expected = seconds > 15 ? duration - 15000 : 0;
    // Adding 1000 and dropping the first digit keeps the leading zeros of the milliseconds: 45012
    // gives 45, then 1012 cut to 012, so the text is "45.012".
    const std::string start = " at " + std::to_string(expected / 1000) + "." +
                              std::to_string(1000 + expected % 1000).substr(1) + ", stream duration";
    EXPECT_TRUE(log.contains("Start play " + path + start)) << seconds;
    ASSERT_GE(script.seen.size(), 2u);
    EXPECT_GE(script.seen[1].second, expected - 5) << "within the rounding of bytes";
    // The bound is wide because program time runs ten times faster than the host's clock, so a
    // short delay of the host counts tenfold here.
    EXPECT_LT(script.seen[1].second, expected + 5000) << "the first round comes soon after the start";
  }
}

TEST_F(cPlayPositionsTest, ShiftsPastEitherEndEndTheCallWithACarry)
{
  const std::string path = mp3("tone.mp3", 20);
  // Each shift just has to leave the file: 3000 - 3001 is -1, and 3000 + 17500 is 20500 in a file
  // of about 20000 ms. The rows that shift while playing give 0 on call 0, so that the stream
  // starts first.
  const struct {
    const char* what;
    int startMs;
    std::vector<int> shifts;
    int result;
    int position;  // -1: the duration
    bool played;
  } rows[] = {
      {"before the start, backward", 3000, {-3001}, ePlayRewindBackward, 0, false},
      {"before the start, forward", 3000, {17500}, ePlayRewindForward, -1, false},
      {"while playing, backward", 3000, {0, -10000}, ePlayRewindBackward, 0, true},
      {"while playing, forward", 3000, {0, 30000}, ePlayRewindForward, -1, true},
  };
  for (const auto& row : rows) {
    cLogCapture log;
    cPlayFile3 player;
    sCallbackScript script{row.shifts, {}, {}};
    EXPECT_EQ(play(player, script, path, row.startMs), row.result) << row.what;
    const int expected = row.position == -1 ? static_cast<int>(player.m_durationMs) : row.position;
    // The position is clamped to the end that was passed: 0 going backward, the full duration
    // going forward.
    EXPECT_EQ(player.m_positionMs, expected) << row.what;
    EXPECT_NEAR(player.m_durationMs, 20000, 100) << row.what;
    // A shift returned by the call before the start ends everything before playback, so no start
    // may be logged for it.
    EXPECT_EQ(log.contains("Start play"), row.played) << row.what;
    // A carry does not report the end to the callback.
    EXPECT_FALSE(sawEvent(script, 4)) << row.what;
  }
}

TEST_F(cPlayPositionsTest, AShiftInsideMovesThePositionAndNavigationKeysGoToTheCallback)
{
  const std::string path = mp3("tone.mp3", 30);
  cPlayFile3 player;
  sCallbackScript script;
  // Call 0 comes before the start; call 1 presses JoystickRight; the next call hears Next and
  // moves on by 10 s; later Stop ends the call.
  script.shifts = {0, 0, 10000};
  // Calls are counted from 0: the key is pressed in call 1, call 2 receives it as event 0 and
  // answers with 10000, call 3 sees the new position, and call 4 presses Stop.
  script.action = [](size_t call, DWORD) {
    if (call == 1) tap(eScanJoystickRight);
    if (call == 4) tap(eScanStop);
  };
  EXPECT_EQ(play(player, script, path, 1000, 0, false, true), ePlayStop);
  // Calls 0 to 4 and the closing event make at least six entries; the indexed checks below rely on
  // that.
  ASSERT_GE(script.seen.size(), 6u);
  EXPECT_EQ(script.seen[2].first, 0);
  // Started at 1000 and moved by 10000, so the next position cannot be below 11000.
  EXPECT_GE(script.seen[3].second, 11000);
  EXPECT_GE(player.m_positionMs, 11000);
  // The upper bound shows that the shift was applied once; a second one would land at 21000 or
  // later.
  EXPECT_LT(player.m_positionMs, 16000);
  // A key result reports the end to the callback.
  EXPECT_EQ(script.seen.back().first, 4);
}

TEST_F(cPlayPositionsTest, AStopPositionEndsTheRange)
{
  const std::string path = mp3("tone.mp3", 10);
  cPlayFile3 player;
  sCallbackScript script;
  const int result = play(player, script, path, 500, 2000);
  // The sync stops the channel at the stop position; the loop sees either the position or the
  // stopped channel first.
  EXPECT_TRUE(result == ePlayRangeCompleted || result == ePlayFragmentCompleted) << PlayResultName(result);
  // The position may fall slightly short of 2000, hence the 50 ms of slack.
  EXPECT_GE(player.m_positionMs, 1950);
  EXPECT_LT(player.m_positionMs, 3500) << "stopped at the stop position, not played on";
  // The two possible results differ in what the callback hears: a completed range reports event 4,
  // a completed fragment does not.
  EXPECT_EQ(sawEvent(script, 4), result == ePlayRangeCompleted);
}

TEST_F(cPlayPositionsTest, TheEndOfTheFileCompletesTheFragment)
{
  const std::string path = mp3("short.mp3", 2);
  cPlayFile3 player;
  sCallbackScript script;
  cLogCapture log;
  // With the stop position left at 0 there is no range, so only the end of the file can finish the
  // call.
  EXPECT_EQ(play(player, script, path, 0), ePlayFragmentCompleted);
  EXPECT_GE(player.m_positionMs, 1500);
  EXPECT_FALSE(sawEvent(script, 4));
  // The log gives the result as a number; 4 is ePlayFragmentCompleted.
  EXPECT_TRUE(log.contains("cPlayFile3::play:") && log.contains("return PlayResult=4"));
}

TEST_F(cPlayPositionsTest, SpeedKeysStepTheTempoAndStopAtTheLimits)
{
  const std::string path = mp3("tone.mp3", 30);
  // Index 4 is normal speed, and 0 and 15 are the limits. The second row goes 4, 5, 6 and back to
  // 5; a further step at a limit leaves the index where it is.
  const struct {
    int startIndex;
    std::vector<uint16_t> words;
    int endIndex;
  } rows[] = {
      {4, {SCAN_SPEED_FASTER}, 5},
      {4, {SCAN_SPEED_FASTER, SCAN_SPEED_FASTER, SCAN_SPEED_SLOWER}, 5},
      {9, {SCAN_SPEED_RESET}, 4},
      {15, {SCAN_SPEED_FASTER}, 15},
      {0, {SCAN_SPEED_SLOWER}, 0},
  };
  // Tempo change in percent for each rate index, as the tempo attribute reports it: 0 is normal
  // speed, 100 is twice as fast, -50 is half. A change of the player's rate steps has to be
  // repeated here.
  const float tempoOfIndex[16] = {-50.0f, -40.5f, -29.3f, -15.9f, 0.0f,  9.1f,  18.9f,  29.7f,
                                  41.4f,  54.2f,  68.2f,  83.4f,  100.0f, 128.9f, 162.1f, 200.0f};
  for (const auto& row : rows) {
    kbd_init();
    cPlayFile3 player;
    player.setRate(row.startIndex);
    // Lies outside the table, so a stream whose tempo was never read fails the comparison.
    float tempo = -1000;
    sCallbackScript script;
    script.action = [&](size_t call, DWORD stream) {
      // One word per call, starting with call 1, so that each press is handled before the next one
      // comes.
      if (call >= 1 && call <= row.words.size()) {
        cScriptedKeys keys;
        keys.press(static_cast<uint16_t>(row.words[call - 1]));
        keys.release();
      }
      // Leaves calls in between for the last word to take effect: with one word, the press is in
      // call 1 and the tempo is read in call 4. It must be read before Stop, while the stream
      // still exists.
      if (call == row.words.size() + 3) {
        BASS_ChannelGetAttribute(stream, BASS_ATTRIB_TEMPO, &tempo);
        tap(eScanStop);
      }
    };
    EXPECT_EQ(play(player, script, path, 0), ePlayStop);
    // The player keeps the rate as a distance from normal speed, so index 5 is stored as 1 and
    // index 0 as -4.
    EXPECT_EQ(player.m_rateOffset, row.endIndex - 4) << row.startIndex;
    EXPECT_NEAR(tempo, tempoOfIndex[row.endIndex], 0.05) << row.startIndex;
  }
}

TEST_F(cPlayPositionsTest, KeepTempoLeavesTheStreamAtNormalSpeed)
{
  const std::string path = mp3("tone.mp3", 30);
  for (bool keep : {true, false}) {
    cPlayFile3 player;
    // Index 8 stands for 41.4 percent in the table above. Keeping the tempo must leave that rate
    // off the stream, which then reads 0.
    player.setRate(8);
    float tempo = -1000;
    sCallbackScript script;
    script.action = [&](size_t call, DWORD stream) {
      if (call != 1) return;
      BASS_ChannelGetAttribute(stream, BASS_ATTRIB_TEMPO, &tempo);
      tap(eScanStop);
    };
    EXPECT_EQ(play(player, script, path, 0, 0, keep), ePlayStop);
    EXPECT_NEAR(tempo, keep ? 0.0f : 41.4f, 0.05) << keep;
  }
}

TEST_F(cPlayPositionsTest, StreamsThatCannotBeMadeAndAnMp3FromAWebServer)
{
  // The server hands out the bytes of a real MP3, so the last row decodes and plays to its end
  // like a local file.
  const std::string mp3Bytes = bass_test::readFile(m_root.hostPath(mp3("web.mp3", 2)));
  cFakeHttpServer server;
  server.serve("/book.mp3", mp3Bytes, "audio/mpeg");
  server.fail("/forbidden.mp3", 403);
  // Only the 403 answer has a result of its own; a path the server does not know ends like a
  // missing local file.
  const struct {
    std::string path;
    int result;
  } rows[] = {
      {"/Internal Card/fixtures/missing.mp3", ePlayBadFile},
      {server.url("/none.mp3"), ePlayBadFile},
      {server.url("/forbidden.mp3"), ePlayForbidden},
      {server.url("/book.mp3"), ePlayFragmentCompleted},
  };
  for (const auto& row : rows) {
    cPlayFile3 player;
    sCallbackScript script;
    EXPECT_EQ(play(player, script, row.path, 0), row.result) << row.path;
    EXPECT_EQ(player.m_stream, 0u);
  }
  // One HEAD request for the whole play call, so asking about the file is not repeated while it
  // streams.
  EXPECT_EQ(server.count("HEAD", "/book.mp3"), 1u);
  EXPECT_GE(server.count("GET", "/book.mp3", true), 1u);
  EXPECT_EQ(server.count("GET", "/book.mp3", false), server.count("GET", "/book.mp3", true));
}

TEST_F(cPlayPositionsTest, TheTranscriptTellsWhereInTheFilePlaybackStarts)
{
  const std::string path = mp3("tone.mp3", 20);
  startTranscript();
  cPlayFile3 player;
  sCallbackScript ranged;
  EXPECT_EQ(play(player, ranged, path, 1500, 2000), ePlayRangeCompleted);
  sCallbackScript nearEnd{{}, {}, stopAtFirstRound};
  EXPECT_EQ(play(player, nearEnd, path, -2), ePlayStop);
  // Taken from the measured duration, not from the nominal 20 s, because the encoded length
  // differs a little. The start comes out near 5000 ms.
  const int nearEndStart = static_cast<int>(player.m_durationMs) - 15000;
  EXPECT_EQ(transcript(), (std::vector<std::string>{"file " + path + " from 1500 ms",
                                                    "file " + path + " from " + std::to_string(nearEndStart) + " ms"}))
      << "a start near the end is told as the position it became";
}

TEST_F(cPlayPositionsTest, PlayFileOrUrlReportsThePositionAndDuration)
{
  const std::string path = mp3("short.mp3", 2);
  // The position works both ways: it goes in as the start, 500 ms, and comes back as the place
  // reached.
  int position = 500;
  unsigned duration = 0;
  EXPECT_EQ(PlayFileOrUrl(path.c_str(), &position, 0, &duration, 0, 1, -1), ePlayFragmentCompleted);
  EXPECT_NEAR(duration, 2000, 100);
  EXPECT_GE(position, 1500);
  EXPECT_EQ(PlayFileOrUrl("/Internal Card/none.mp3", &position, 0, &duration, 0, 1, -1), ePlayBadFile);
  // The first call left about 2000 here, so a failed call has to overwrite the duration with 0 and
  // not leave the old value.
  EXPECT_EQ(duration, 0u);
}

}  // namespace
