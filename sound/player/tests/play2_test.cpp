// Rewinding playback of talking-book fragments: steps pressed together land at their sum, a
// held key previews one second and steps on, and a rewind past either end returns the distance
// still to go; also the starts counted from the end and the fragment's own end.
#include "app/keyboard/kbd_state.h"
#include "sound/player/tests/player_test_support.h"

#include <atomic>
#include <mutex>

using namespace player_test;

namespace {

class cPlay2Test : public cPlayerTest {
protected:
  // A second of preview lasts 200 ms on the host: time enough for a script to release a key.
  cPlay2Test() : cPlayerTest(5) {}

  void TearDown() override
  {
    // The rewind steps are told by the log; show it when a check failed.
    if (HasFailure()) {
      for (const cLogCapture::Line& line : m_log.lines()) std::printf("%s\n", line.text.c_str());
    }
    cPlayerTest::TearDown();
  }

  // Plays the fragment with rewind context `contextType` from `startMs`.
  int play2(const std::string& path, int startMs, int contextType = 2)
  {
    return m_player.play2(path.c_str(), 0, startMs, &m_step, &m_rest, contextType);
  }

  cPlayFile3 m_player;
  unsigned m_step = 0;
  int m_rest = -1;
  cLogCapture m_log;
};

// The seconds of every "PALY at" landing in the log, in order.
std::vector<double> landings(const cLogCapture& log)
{
  std::vector<double> found;
  for (const cLogCapture::Line& line : log.lines()) {
    const size_t at = line.text.find("PALY at ");
    if (at != std::string::npos) found.push_back(std::stod(line.text.substr(at + 8)));
  }
  return found;
}

// How many log lines are exactly `text`.
size_t exactLines(const cLogCapture& log, const std::string& text)
{
  size_t found = 0;
  for (const cLogCapture::Line& line : log.lines()) found += line.text == text;
  return found;
}

TEST_F(cPlay2Test, ThreeRightPressesTogetherLandAtTheirSum)
{
  const std::string path = mp3("fragment.mp3", 100);
  int result = -1;
  {
    cKeyThread keys([this] {
      if (!waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) return;
      cScriptedKeys scripted;
      {
        // Three reports of JoystickRight before the loop looks: the key lock keeps a loop that
        // wakes at the first from counting its steps until all three are in.
        std::lock_guard together(kbd_lock());
        for (int i = 0; i < 3; ++i) scripted.press(KBD_BIT_JOYSTICK_RIGHT);
      }
      if (!waitForLog(m_log, "PALY at ")) return;
      scripted.release();
      if (bass_test::waitFor([this] { return exactLines(m_log, "unsetPlayTime2Sec") > 0; })) tap(eScanStop);
    });
    result = play2(path, 10000);
  }
  EXPECT_EQ(result, ePlayStop);
  // 15 + 15 + 30 seconds from where the steps were taken, with the step index at 3. Playback
  // runs on while a busy loop has not yet looked, so the steps are taken at 10 s or later.
  EXPECT_TRUE(m_log.contains("/100.0, shift 60.0, rewind_rest: 0.0"));
  const double base = loggedSeconds(m_log, "rewindCarry 3: form ");
  EXPECT_GE(base, 10.0);
  ASSERT_EQ(landings(m_log).size(), 1u);
  EXPECT_NEAR(landings(m_log)[0] - base, 60.0, 0.05);
  // Released: the steps start again from the first.
  EXPECT_EQ(m_step, 0u);
  EXPECT_GE(m_player.m_positionMs, 70000);
}

// A press that comes after the loop found no key held, but before it dropped the stale steps,
// is a fresh press: it steps on rather than being lost. The press is made from the log line of
// that very moment (the removal of the preview once the key is released).
TEST_F(cPlay2Test, APressBetweenTheLookAndTheDroppingOfStaleStepsIsKept)
{
  const std::string path = mp3("fragment.mp3", 100);
  std::atomic<int> stage{0};
  // The capture of the fixture goes on behind this sink.
  std::mutex captureLock;
  SdlogSink capture;
  SdlogSink previous = sdlog_set_sink([&](int level, const std::string& text) {
    {
      std::lock_guard lock(captureLock);
      if (capture) capture(level, text);
    }
    cScriptedKeys scripted;
    int expected = 0;
    // Released on landing, before the preview can step on.
    if (text.find("PALY at ") != std::string::npos && stage.compare_exchange_strong(expected, 1)) {
      scripted.release();
      return;
    }
    expected = 1;
    if (text == "unsetPlayTime2Sec" && stage.compare_exchange_strong(expected, 2)) {
      scripted.press(KBD_BIT_JOYSTICK_RIGHT);
      return;
    }
    expected = 2;
    if (text.find("PALY at ") != std::string::npos && stage.compare_exchange_strong(expected, 3)) scripted.release();
  });
  {
    std::lock_guard lock(captureLock);
    capture = std::move(previous);
  }
  int result = -1;
  {
    cKeyThread keys([this, &stage] {
      if (!waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) return;
      cScriptedKeys().press(KBD_BIT_JOYSTICK_RIGHT);
      // The second landing, or the bound: Stop ends playback either way.
      bass_test::waitFor([&] { return stage.load() == 3 && exactLines(m_log, "unsetPlayTime2Sec") >= 2; });
      tap(eScanStop);
    });
    result = play2(path, 10000);
  }
  previous = sdlog_set_sink(nullptr);
  {
    std::lock_guard lock(captureLock);
    sdlog_set_sink(std::move(capture));
  }
  EXPECT_EQ(result, ePlayStop);
  EXPECT_EQ(stage.load(), 3) << "the press made while stale steps were dropped was lost";
  const std::vector<double> landed = landings(m_log);
  ASSERT_EQ(landed.size(), 2u);
  // Each press is a first step again: 15 s from where playback stood when it was taken (the
  // second at the first landing or a little after it).
  std::vector<double> bases;
  for (const cLogCapture::Line& line : m_log.lines()) {
    if (line.text.rfind("rewindCarry 1: form ", 0) == 0) bases.push_back(std::stod(line.text.substr(20)));
  }
  ASSERT_EQ(bases.size(), 2u);
  EXPECT_NEAR(landed[0] - bases[0], 15.0, 0.05);
  EXPECT_GE(bases[1], landed[0]);
  EXPECT_NEAR(landed[1] - bases[1], 15.0, 0.05);
}

TEST_F(cPlay2Test, AHeldRightStepsFromLandingToLandingAndCarriesPastTheEnd)
{
  const std::string path = mp3("fragment.mp3", 90);
  int result = -1;
  {
    cKeyThread keys([this] {
      if (!waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) return;
      cScriptedKeys scripted;
      scripted.press(KBD_BIT_JOYSTICK_RIGHT);
      waitForLog(m_log, "cPlayFile3::play2: Stop stream");
      scripted.release();
    });
    result = play2(path, 10000);
  }
  const std::vector<double> landed = landings(m_log);
  ASSERT_EQ(landed.size(), 3u);
  EXPECT_NEAR(landed[0] - loggedSeconds(m_log, "rewindCarry 1: form "), 15.0, 0.05);
  EXPECT_NEAR(landed[1] - landed[0], 15.0, 0.05);
  EXPECT_NEAR(landed[2] - landed[1], 30.0, 0.05);
  EXPECT_TRUE(m_log.contains("rewindCarry 3: form 40."));
  EXPECT_TRUE(m_log.contains("/90.0, shift 30.0"));
  EXPECT_TRUE(m_log.contains("PlayFile: _SyncProc STOP") || m_log.contains("PlayFile: preview timeout"));

  // From 70 s the fourth step (30 s) reaches 10 s past the end of the fragment.
  EXPECT_EQ(result, ePlayRewindForward);
  EXPECT_NEAR(m_rest, landed[2] * 1000 + 30000 - m_player.m_durationMs, 100);
  EXPECT_GT(m_rest, 9000);
  EXPECT_EQ(m_step, 4u);
  EXPECT_EQ(m_player.m_stream, 0u);
}

TEST_F(cPlay2Test, LeftBeforeTheStartLandsAtZeroOrCarriesBackward)
{
  const std::string path = mp3("fragment.mp3", 60);
  const struct {
    int startMs;
    int result;
  } rows[] = {
      {12000, ePlayStop},             // 12 - 15 = -3 s: the fragment starts again at 0
      {7000, ePlayRewindBackward},    // 7 - 15 = -8 s: 8 s into the previous fragment
  };
  for (const auto& row : rows) {
    m_log.clear();
    kbd_init();
    int result = -1;
    {
      cKeyThread keys([this, &row] {
        if (!waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) return;
        cScriptedKeys scripted;
        scripted.press(KBD_BIT_JOYSTICK_LEFT);
        if (row.result == ePlayStop) {
          if (!waitForLog(m_log, "PALY at ")) return;
          scripted.release();
          // The loop sees the release when it removes the preview.
          if (bass_test::waitFor([this] { return exactLines(m_log, "unsetPlayTime2Sec") > 0; })) tap(eScanStop);
        }
        waitForLog(m_log, "Stop stream");
        scripted.release();
      });
      result = play2(path, row.startMs);
    }
    EXPECT_EQ(result, row.result) << row.startMs;
    if (row.result == ePlayStop) {
      EXPECT_EQ(loggedSeconds(m_log, "PALY at "), 0.0);
      EXPECT_EQ(m_rest, 0);
      EXPECT_EQ(m_step, 0u);
    } else {
      // The previous fragment takes the 8 s less what already played here.
      EXPECT_NEAR(m_rest, m_player.m_positionMs - 15000, 100);
      EXPECT_LT(m_rest, -5000);
      EXPECT_GE(m_rest, -8000);
      EXPECT_TRUE(m_log.contains("cPlayFile3::play2-: rewind backward, rewind_rest=-"));
    }
  }
}

TEST_F(cPlay2Test, AHeldKeyPreviewsOneSecondThenStepsAndReleasingClearsTheSteps)
{
  const std::string path = mp3("fragment.mp3", 100);
  int result = -1;
  {
    cKeyThread keys([this] {
      if (!waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) return;
      cScriptedKeys scripted;
      scripted.press(KBD_BIT_JOYSTICK_RIGHT);
      if (!bass_test::waitFor([this] { return landings(m_log).size() >= 2; })) return;
      const size_t removals = exactLines(m_log, "unsetPlayTime2Sec");
      scripted.release();
      // The loop sees the release when it removes the preview.
      if (bass_test::waitFor([&] { return exactLines(m_log, "unsetPlayTime2Sec") > removals; })) tap(eScanStop);
    });
    result = play2(path, 10000);
  }
  EXPECT_EQ(result, ePlayStop);
  const std::vector<double> landed = landings(m_log);
  ASSERT_EQ(landed.size(), 2u);
  EXPECT_NEAR(landed[0] - loggedSeconds(m_log, "rewindCarry 1: form "), 15.0, 0.05);
  EXPECT_NEAR(landed[1] - landed[0], 15.0, 0.05);
  // The second step waited for the first landing's second of preview.
  EXPECT_EQ(exactLines(m_log, "setPlayTime2Sec"), 2u);
  EXPECT_EQ(m_step, 0u);
  // Playback went on from the last landing.
  EXPECT_GE(m_player.m_positionMs, static_cast<int>(landed[1] * 1000));
}

TEST_F(cPlay2Test, StartsCountedFromTheEnd)
{
  const std::string path = mp3("fragment.mp3", 60);
  for (int start : {-3, -2}) {
    m_log.clear();
    kbd_init();
    int result = -1;
    {
      cKeyThread keys([this] {
        if (waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) tap(eScanStop);
      });
      result = play2(path, start);
    }
    EXPECT_EQ(result, ePlayStop);
    const int expected = static_cast<int>(m_player.m_durationMs) - (start == -3 ? 5000 : 15000);
    const std::string line = "Start play " + path + " at " + std::to_string(expected / 1000) + "." +
                             std::to_string(1000 + expected % 1000).substr(1);
    EXPECT_TRUE(m_log.contains(line)) << line;
  }
}

TEST_F(cPlay2Test, WithoutRewindingKeysEndTheFragmentAndItsEndCompletesIt)
{
  const std::string path = mp3("fragment.mp3", 3);
  const struct {
    int contextType;
    int key;  // 0: none, let it play to the end
    int result;
    int pending;
  } rows[] = {
      {0, eScanJoystickRight, ePlayKeyNext, eScanNone},
      {2, eScanForward, ePlayStop, eScanForward},
      {2, eScanStop, ePlayStop, eScanNone},
      {1, 0, ePlayFragmentCompleted, eScanNone},
  };
  for (const auto& row : rows) {
    m_log.clear();
    kbd_init();
    int result = -1;
    {
      cKeyThread keys([this, &row] {
        if (row.key && waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) tap(row.key);
      });
      result = play2(path, 0, row.contextType);
    }
    EXPECT_EQ(result, row.result) << row.contextType << " " << row.key;
    EXPECT_EQ(kbd_pending_key(), row.pending);
    EXPECT_EQ(m_player.m_stream, 0u);
  }
  EXPECT_GE(m_player.m_positionMs, 2500);
}

TEST_F(cPlay2Test, AMissingFragmentIsAnError)
{
  EXPECT_EQ(play2("/Internal Card/fixtures/none.mp3", 0), ePlayError);
  EXPECT_TRUE(m_log.contains("cPlayFile3::_open_dl_stream: WRP_BASS_StreamCreate failed (code"));
}

}  // namespace
