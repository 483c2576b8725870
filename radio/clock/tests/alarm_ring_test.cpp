// Ringing the alarm, driven tick by tick: the volume growing by 5 every 50 ticks up to 24,
// the time announced every 100 ticks, the end after 1800 ticks, Stop against the other keys,
// the melody fallback, and what the alarm event does after the ring (snooze or re-arm).
#include "app/settings/cSettingsRuntime.h"
#include "radio/clock/alarm_ring.h"
#include "radio/clock/clock_alarm.h"
#include "radio/clock/tests/clock_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <future>

namespace {

using namespace clock_test;

// A short mono 16-bit WAV tone: the player recognises the format whatever the file's name.
std::string toneWav(int milliseconds)
{
  const int rate = 8000;
  const int samples = rate * milliseconds / 1000;
  std::string data;
  for (int i = 0; i < samples; ++i) {
    const auto value = static_cast<int16_t>(8000 * std::sin(2 * 3.14159 * 660 * i / rate));
    data.append(reinterpret_cast<const char*>(&value), 2);
  }
  std::string wav;
  const auto le32 = [&wav](uint32_t v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
  const auto le16 = [&wav](uint16_t v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
  wav.append("RIFF");
  le32(36 + static_cast<uint32_t>(data.size()));
  wav.append("WAVEfmt ");
  le32(16);
  le16(1);
  le16(1);
  le32(rate);
  le32(rate * 2);
  le16(2);
  le16(16);
  wav.append("data");
  le32(static_cast<uint32_t>(data.size()));
  wav.append(data);
  return wav;
}

class cAlarmRingTest : public cClockTest {
protected:
  cAlarmRingTest() { m_root.writeFile("/Internal Card/ALARM/00001.MP3", toneWav(1500)); }

  // Waits until the codec got `volume` as the last volume pushed.
  bool pushedLast(int volume)
  {
    return scripted_wait_until([&] {
      const std::vector<int> pushed = m_volumes.pushed();
      return !pushed.empty() && pushed.back() == volume;
    });
  }

  bool melodyPlayed(const std::string& name) { return m_reader.waitForLine("file /Internal Card/ALARM/" + name); }

  // Presses and releases a key once the ring has the melody playing.
  void keyDuringMelody(uint16_t word)
  {
    ASSERT_TRUE(melodyPlayed("00001.MP3"));
    m_keys.press(word);
    m_keys.release();
  }

  // The ring's result once it ended within the bound, else -1 (after Stop has ended it, so
  // that no ring outlives the test).
  int finished(std::future<int>& ring)
  {
    if (ring.wait_for(std::chrono::seconds(20)) == std::future_status::ready) return ring.get();
    while (ring.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
    return -1;
  }
};

TEST_F(cAlarmRingTest, VolumeGrowsByFiveEveryFiftyTicksAndTheRingEndsAfterThreeMinutes)
{
  known({"0", "10", "20", "HOUR_3", "MIN_3"});
  setNow(2031, 6, 15, 10, 20);
  auto ring = std::async(std::launch::async, [] { return RingAlarm(0, 0); });
  ASSERT_TRUE(pushedLast(0));
  int ticks = 0;
  for (int volume : {5, 10, 15, 20, 24}) {
    m_keys.ticks(50);
    ticks += 50;
    ASSERT_TRUE(pushedLast(volume)) << "after " << ticks << " ticks";
    if (ticks == 100) {
      ASSERT_TRUE(m_reader.waitForLine("MSGID_ALARM ")) << "announced after 100 ticks";
    }
  }
  // Growth stops at the top; the ring goes on until 1800 ticks have passed.
  m_keys.ticks(1800 - ticks - 1);
  // One tick short of the end the ring goes on: a melody that starts after the one playing now
  // was started past the ring's check of its length.
  const auto melodies = [this] {
    const std::vector<std::string> lines = m_reader.allLines();
    return std::count_if(lines.begin(), lines.end(),
                         [](const std::string& line) { return line.rfind("file /Internal Card/ALARM/00001.MP3", 0) == 0; });
  };
  const auto before = melodies();
  const auto ended = [&] { return ring.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };
  scripted_wait_until([&] { return melodies() >= before + 2 || ended(); }, std::chrono::seconds(20));
  EXPECT_FALSE(ended());
  EXPECT_GE(melodies(), before + 2) << "the melody was not played again";
  m_keys.ticks(1);
  EXPECT_EQ(finished(ring), kRingStopped);
  EXPECT_EQ(m_volumes.pushed(), (std::vector<int>{12, 0, 5, 10, 15, 20, 24, 12}));
}

TEST_F(cAlarmRingTest, StopEndsTheRingAndAnyOtherKeySnoozes)
{
  const struct {
    const char* name;
    uint16_t key;
    int result;
  } cases[] = {
      {"Stop", KBD_BIT_STOP, kRingStopped},
      {"JoystickUp", KBD_BIT_JOYSTICK_UP, kRingSnooze},
      {"Play", KBD_BIT_PLAY, kRingSnooze},
      {"Sleep", KBD_BIT_SLEEP, kRingSnooze},
  };
  for (const auto& c : cases) {
    auto ring = std::async(std::launch::async, [] { return RingAlarm(3, 0); });
    ASSERT_NO_FATAL_FAILURE(keyDuringMelody(c.key)) << c.name;
    EXPECT_EQ(finished(ring), c.result) << c.name;
    EXPECT_EQ(kbd_pending_key(), eScanNone) << c.name << ": the key is not passed on";
    EXPECT_EQ(g_master_volume, 12) << c.name << ": the volume is restored";
  }
}

TEST_F(cAlarmRingTest, AMissingMelodyFallsBackToTheFirstAndNoMelodyEndsTheRing)
{
  auto ring = std::async(std::launch::async, [] { return RingAlarm(0, 2); });
  ASSERT_TRUE(melodyPlayed("00001.MP3"));
  EXPECT_TRUE(m_log.contains("SDLOG_ASSERT failed at"));
  EXPECT_TRUE(m_log.contains("(580): '0'"));
  m_keys.press(KBD_BIT_STOP);
  m_keys.release();
  EXPECT_EQ(finished(ring), kRingStopped);

  m_root.remove("/Internal Card/ALARM/00001.MP3");
  auto silent = std::async(std::launch::async, [] { return RingAlarm(0, 0); });
  EXPECT_EQ(finished(silent), kRingStopped);
}

class cAlarmEventTest : public cAlarmRingTest {
protected:
  cAlarmEventTest()
  {
    known({"7", "0", "5", "HOUR_3", "MIN_3"});
    // The program's own pace: the minute that the snooze and the re-arm read stays the one
    // set while a busy machine plays the melody.
    clock_set_time_scale(1);
  }
};

TEST_F(cAlarmEventTest, SnoozeArmsFiveMinutesOnAndKeepsTheDailyTime)
{
  setNow(2031, 6, 15, 7, 0, 10);
  storeAlarm(7, 0, true);
  auto event = std::async(std::launch::async, [] {
    OnAlarmEvent(1);
    return 0;
  });
  ASSERT_NO_FATAL_FAILURE(keyDuringMelody(KBD_BIT_JOYSTICK_DOWN));
  ASSERT_EQ(finished(event), 0);
  EXPECT_EQ(board(), (std::vector<std::string>{"set 7:5"}));
  EXPECT_EQ(cSettingsRuntime::getInstance(true)->getAlarm(), AlarmToWord(AlarmSetting{7, 0, 1, 0}));
}

TEST_F(cAlarmEventTest, StopSaysStopAndArmsTheNextDay)
{
  setNow(2031, 6, 15, 7, 0, 10);
  storeAlarm(7, 0, true);
  auto event = std::async(std::launch::async, [] {
    OnAlarmEvent(0);
    return 0;
  });
  ASSERT_NO_FATAL_FAILURE(keyDuringMelody(KBD_BIT_STOP));
  ASSERT_EQ(finished(event), 0);
  EXPECT_TRUE(m_reader.waitForLine("MSGID_STOP "));
  EXPECT_EQ(board(), (std::vector<std::string>{"clear", "set 7:0"}));
  EXPECT_TRUE(m_log.contains("SetupHardwareAlarm: call user_setalarm(7, 0, true), result 1; system time 2031-06-15 07:00:"));
}

TEST_F(cAlarmEventTest, TheEventStartsAtTheSignalsRelativeVolumeNeverBelowSilence)
{
  const struct {
    int relative;
    int fromEvent;
    int firstVolume;
  } cases[] = {{4, 1, 4}, {9, 1, 6}, {-3, 1, 0}, {4, 0, 0}};
  setNow(2031, 6, 15, 7, 0, 10);
  storeAlarm(7, 0, true);
  for (const auto& c : cases) {
    cSettingsRuntime::getInstance(true)->setInt("rel_signals_vol", c.relative, false);
    const size_t before = m_volumes.pushed().size();
    auto event = std::async(std::launch::async, [&c] {
      OnAlarmEvent(c.fromEvent);
      return 0;
    });
    ASSERT_NO_FATAL_FAILURE(keyDuringMelody(KBD_BIT_STOP)) << c.relative;
    ASSERT_EQ(finished(event), 0);
    const std::vector<int> pushed = m_volumes.pushed();
    ASSERT_GT(pushed.size(), before) << c.relative;
    EXPECT_EQ(pushed[before], c.firstVolume) << "rel_signals_vol " << c.relative << ", event " << c.fromEvent;
  }
}

TEST_F(cAlarmEventTest, ADisabledAlarmDoesNotRingButIsReArmed)
{
  setNow(2031, 6, 15, 7, 0, 10);
  storeAlarm(7, 0, false);
  OnAlarmEvent(1);
  EXPECT_EQ(board(), (std::vector<std::string>{"clear"}));
  EXPECT_FALSE(m_log.contains("RingAlarm"));
}

}  // namespace
