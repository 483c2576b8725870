// What the clock tests share: the spoken-report fixture (device root with books2.db and a
// small message database, transcript as short ids, quick clock), a fresh keyboard layer with
// scripted keys, a hardware bridge over a scripted board that records the alarm and time
// commands it gets, a sound bridge that records the volumes pushed to the codec, and helpers
// that set the program's clock and the stored alarm.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "radio/clock/alarm_setting.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "sound/volume/cSoundBridge.h"
#include "sound/volume/sound_volume.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <mutex>
#include <string>
#include <vector>

namespace clock_test {

using spoken_test::Ids;

// What the scripted board was told, in order: "set 7:05", "clear", "push".
class cBoardJournal {
public:
  static cBoardJournal& instance()
  {
    static cBoardJournal journal;
    return journal;
  }
  void add(const std::string& entry)
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_entries.push_back(entry);
  }
  // The entries since the last call.
  std::vector<std::string> take()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return std::exchange(m_entries, {});
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_entries;
};

inline BoardCtlCalls scriptedBoard()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* board, short* firmware) {
    *board = 100;
    *firmware = 1;
  };
  calls.user_setalarm = [](int hour, int minute, int set) {
    cBoardJournal::instance().add(set ? "set " + std::to_string(hour) + ":" + std::to_string(minute) : "clear");
    return 1;
  };
  calls.user_pushtime = [] {
    cBoardJournal::instance().add("push");
    return 1;
  };
  return calls;
}

// Records every volume that reaches the codec.
class cVolumeRecorder : public cSoundBridge {
public:
  void setVolumeBytes(std::uint8_t speaker, std::uint8_t headphone) override
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_speaker = speaker;
    m_headphone = headphone;
  }
  void UpdateVolumeRegisters() override
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_speaker == m_headphone) m_pushed.push_back(m_speaker);
  }
  bool audioSelectRecord(int) override { return true; }
  bool audioIsLineInJack() override { return false; }
  bool audioSetPassThrough(bool) override { return true; }
  bool audioSetEq(const std::uint8_t*, bool) override { return true; }
  // The volumes pushed with both outputs alike, in order.
  std::vector<int> pushed()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_pushed;
  }

private:
  std::mutex m_lock;
  int m_speaker = -1;
  int m_headphone = -2;
  std::vector<int> m_pushed;
};

class cClockTest : public spoken_test::cSpokenTest {
protected:
  cClockTest()
  {
    known({"ALARM_WILL_FIRE", "ALARM_DISABLED", "DATE_NOT_SET", "TIME_NOT_SET", "ALARM", "STOP", "TIME_OK",
           "DATE_OK", "ERROR", "MELODY", "ALARM_WILLBE_ON", "ALARM_WILLBE_OFF", "ALARM_TIME_NOTSET",
           "ALARM_ENABLED", "SET_ALARM", "SILENCE", "OF_YEAR"});
    kbd_init();
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    cBoardCtl::getInstance(true);
    cBoardJournal::instance().take();
    sound_bridge_install(&m_volumes);
    SetSoundVolume(12, true);
    storeAlarm(0, 0, false);
  }
  ~cClockTest() override
  {
    sound_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  // Sets the program's local clock (full year).
  static void setNow(int year, int month, int day, int hour, int minute, int second = 0)
  {
    const SYSTEMTIME time{static_cast<WORD>(year),  static_cast<WORD>(month),  0, static_cast<WORD>(day),
                          static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
    ASSERT_TRUE(SetLocalTime(&time));
  }

  static void storeAlarm(int hour, int minute, bool enabled, int melody = 0)
  {
    StoreAlarmSetting(AlarmSetting{static_cast<uint8_t>(hour), static_cast<uint8_t>(minute),
                                   static_cast<uint8_t>(enabled ? 1 : 0), static_cast<uint8_t>(melody)});
  }

  // What the board was told since the last call.
  static std::vector<std::string> board() { return cBoardJournal::instance().take(); }

  BoardCtlCalls m_calls = scriptedBoard();
  cVolumeRecorder m_volumes;
  cScriptedKeys m_keys;
  cLogCapture m_log;
  cTranscriptReader m_reader{m_transcript};
};

}  // namespace clock_test
