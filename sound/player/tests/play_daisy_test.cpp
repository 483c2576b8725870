// Playback of DAISY clips: clips that end before they start, offsets outside the clip, files
// that are missing or no audio, a clip played to its end, keys that wake the loop at once, and
// rewinding inside the clip with its carry past either end.
#include "sound/player/tests/player_test_support.h"

#include <cstring>

using namespace player_test;

namespace {

// The clip starts zero-filled and the copy leaves the last byte of the path untouched, so the path
// stays terminated at any length. A path that does not fit is cut without a sign, which would then
// show up as a missing file.
DaisyClip clipOf(const std::string& path, uint32_t beginMs, uint32_t endMs)
{
  DaisyClip clip{};
  std::strncpy(clip.path, path.c_str(), sizeof clip.path - 1);
  clip.beginMs = beginMs;
  clip.endMs = endMs;
  return clip;
}

// Kept outside the fixture because the callback is a plain function with no pointer to the test
// object. It outlives each test, so SetUp empties it, and tests that loop over cases empty it
// again.
std::vector<int> g_events;

int eventRecorder(int event, int, int, int)
{
  g_events.push_back(event);
  return 0;
}

class cPlayDaisyTest : public cPlayerTest {
protected:
  void SetUp() override
  {
    cPlayerTest::SetUp();
    g_events.clear();
    m_player.m_callback = eventRecorder;
  }

  int play(const DaisyClip& clip, unsigned offsetMs, bool rewind, int bitrate = 0)
  {
    // The rest and the step go in by address and live in the fixture, so a value left by one call
    // is what the next call in the same test receives unless the test resets it.
    return m_player.play_daisy(&clip, offsetMs, bitrate, &m_rest, rewind, &m_step);
  }

  cPlayFile3 m_player;
  unsigned m_step = 0;
  int m_rest = 0;
  cLogCapture m_log;
};

TEST_F(cPlayDaisyTest, ClipsThatCannotPlayEndAtOnce)
{
  const std::string path = mp3("book.mp3", 10);
  m_root.writeFile("/Internal Card/fixtures/text.mp3", std::string(5000, 't'));
  m_root.makeDir("/Internal Card/fixtures/folder.mp3");
  // The first two rows sit on and behind the clip's end: 9000 - 3000 leaves 6000 ms, so offset
  // 6000 is already the end and 7000 is past it. Both complete without an event, while a clip
  // whose end lies before its begin completes with event 4.
  const struct {
    std::string path;
    uint32_t begin;
    uint32_t end;
    unsigned offset;
    int result;
    bool endEvent;
  } rows[] = {
      {path, 3000, 9000, 6000, ePlayFragmentCompleted, false},
      {path, 3000, 9000, 7000, ePlayFragmentCompleted, false},
      {path, 9000, 3000, 0, ePlayFragmentCompleted, true},
      {"/Internal Card/fixtures/none.mp3", 0, 1000, 0, ePlayNoFilesFound, true},
      {"/Internal Card/nowhere/none.mp3", 0, 1000, 0, ePlayNoFilesFound, true},
      {"/Internal Card/fixtures/folder.mp3", 0, 1000, 0, ePlayNoFilesFound, true},
      {"/Internal Card/fixtures/text.mp3", 0, 1000, 0, ePlayBadFile, true},
  };
  for (const auto& row : rows) {
    g_events.clear();
    m_log.clear();
    EXPECT_EQ(play(clipOf(row.path, row.begin, row.end), row.offset, false), row.result) << row.path;
    // The whole list is compared, so a clip that cannot play reports either a single event 4 or
    // nothing at all.
    EXPECT_EQ(g_events, row.endEvent ? std::vector<int>{4} : std::vector<int>{}) << row.path;
    EXPECT_FALSE(m_log.contains("BASS Stream:")) << row.path;
  }
  EXPECT_EQ(m_player.m_stream, 0u);
}

TEST_F(cPlayDaisyTest, AClipPlaysItsRangeToTheEnd)
{
  const std::string path = mp3("book.mp3", 10);
  // The fixture is encoded at 32 kbit/s, so passing 0 has to arrive at the same figure as passing
  // 32.
  for (int bitrate : {0, 32}) {
    g_events.clear();
    EXPECT_EQ(play(clipOf(path, 2000, 4000), 0, false, bitrate), ePlayFragmentCompleted) << bitrate;
    // Duration and position belong to the clip, not the file: 4000 - 2000 gives 2000 ms although
    // the file lasts 10 s, and the position at the end is near 2000, not 4000.
    EXPECT_EQ(m_player.m_durationMs, 2000u);
    EXPECT_NEAR(m_player.m_positionMs, 2000, 150) << bitrate;
    EXPECT_EQ(m_player.m_bitrate, 32) << "measured or given, the bitrate is kept for the next clip";
    EXPECT_EQ(m_player.m_stream, 0u);
    EXPECT_FALSE(g_events.empty());
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), 4), 0) << "the end is not an event of its own";
  }
}

TEST_F(cPlayDaisyTest, TheTranscriptTellsWhereInTheFileTheClipStarts)
{
  const std::string path = mp3("book.mp3", 10);
  startTranscript();
  // The offset counts from the clip's begin, so 2000 + 500 makes the 2500 ms expected in the
  // transcript.
  EXPECT_EQ(play(clipOf(path, 2000, 3000), 500, false), ePlayFragmentCompleted);
  EXPECT_EQ(transcript(), std::vector<std::string>{"file " + path + " from 2500 ms"});
}

TEST_F(cPlayDaisyTest, AKeyWakesTheLoopAndEndsTheClip)
{
  const std::string path = mp3("book.mp3", 30);
  int result = -1;
  {
    // The inner scope joins the key thread before the result is checked. The key waits for the log
    // to show playback, since a press before that would not test waking a running loop.
    cKeyThread keys([this] {
      if (waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) tap(eScanJoystickRight);
    });
    result = play(clipOf(path, 0, 30000), 0, false);
  }
  EXPECT_EQ(result, ePlayKeyNext);
  EXPECT_LT(m_player.m_positionMs, 10000) << "the key ended the clip long before its end";
  EXPECT_EQ(g_events.back(), 4);
}

TEST_F(cPlayDaisyTest, RewindingInsideTheClipAndPastEitherEnd)
{
  const std::string path = mp3("book.mp3", 60);
  // The rest is signed by direction: 15000 is left over past the end, -15000 before the begin. The
  // last row lands inside the clip, so nothing is left over and Stop has to end it.
  const struct {
    uint32_t begin;
    uint32_t end;
    unsigned offset;
    uint16_t key;
    int result;
    int rest;
  } rows[] = {
      {0, 20000, 0, KBD_BIT_JOYSTICK_RIGHT, ePlayRewindForward, 15000},
      {0, 60000, 3000, KBD_BIT_JOYSTICK_LEFT, ePlayRewindBackward, -15000},
      {0, 60000, 2000, KBD_BIT_JOYSTICK_RIGHT, ePlayStop, 0},
  };
  for (const auto& row : rows) {
    kbd_init();
    // Both the waits and loggedSeconds accept any matching line and take the first one, so lines
    // of the previous row would release the key too early or give old times.
    m_log.clear();
    m_rest = 0;
    int result = -1;
    {
      cKeyThread keys([this, &row] {
        if (!waitForLog(m_log, "->BASS_ACTIVE_PLAYING")) return;
        cScriptedKeys scripted;
        // The key is pressed and stays down, unlike with tap, because rewinding is driven by a
        // held key. The carry rows hold it until the result is logged; the inside row lets go once
        // the landing is logged.
        scripted.press(row.key);
        if (row.result == ePlayStop) {
          if (!waitForLog(m_log, "DAISY PLAY at ")) return;
          scripted.release();
          tap(eScanStop);
        }
        waitForLog(m_log, "Function cPlayFile3::play_daisy PlayResult");
        scripted.release();
      });
      result = play(clipOf(path, row.begin, row.end), row.offset, true);
    }
    EXPECT_EQ(result, row.result) << row.offset;
    EXPECT_EQ(m_rest, row.rest) << row.offset;
    if (row.result == ePlayStop) {
      const double landing = loggedSeconds(m_log, "DAISY PLAY at ");
      // Both times are read to a tenth of a second, so a tolerance of 0.05 accepts only a
      // difference of 15.0 between the start of the rewind and its landing.
      EXPECT_NEAR(landing - loggedSeconds(m_log, "DAISY rewindCarry 1: from "), 15.0, 0.05);
      EXPECT_GE(m_player.m_positionMs, static_cast<int>(landing * 1000));
    } else {
      // A carry keeps the position the rewind started from.
      EXPECT_NEAR(m_player.m_positionMs / 1000.0, loggedSeconds(m_log, "DAISY rewindCarry 1: from "), 0.1);
      EXPECT_GE(m_player.m_positionMs, static_cast<int>(row.offset));
    }
  }
}

}  // namespace
