// What the FM radio tests share: the spoken-report fixture (device root, message rows,
// transcript as short ids, quick clock), scripted keys, and the hardware bridge over a scripted
// board whose tuner hears a list of stations and which records what the codec was told. The
// player under test is the program's one player, put back to its first state for each test.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/event_flags.h"
#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/fmplayer/cFmPlayer.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "sound/volume/cSoundBridge.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace fm_test {

using spoken_test::Ids;

constexpr uint16_t kPlay = KBD_BIT_PLAY;
constexpr uint16_t kStop = KBD_BIT_STOP;
constexpr uint16_t kUp = KBD_BIT_JOYSTICK_UP;
constexpr uint16_t kDown = KBD_BIT_JOYSTICK_DOWN;
constexpr uint16_t kLeft = KBD_BIT_JOYSTICK_LEFT;
constexpr uint16_t kRight = KBD_BIT_JOYSTICK_RIGHT;
constexpr uint16_t kForward = KBD_BIT_FORWARD;
constexpr uint16_t kBackward = KBD_BIT_BACKWARD;
constexpr uint16_t kFunction = KBD_BIT_FUNCTION;
constexpr uint16_t kSetBookmark = KBD_BIT_FUNCTION | KBD_BIT_JOYSTICK_RIGHT;

// The scripted board: its tuner, its codec's line path and its LED, as the bridge's worker
// calls them.
struct sFakeBoard {
  std::mutex lock;
  std::vector<unsigned short> stations;  // what a scan and a seek find, ascending
  int scanResult = -1;                   // when 0 or more: what a scan reports, the buffer filled up to it
  bool initFails = false;
  bool tuneFails = false;
  bool phoneJack = false;
  unsigned short tuned = 0;
  std::vector<unsigned short> tuneRequests;  // every frequency the player set, in order
  int inits = 0;
  int deinits = 0;
  std::vector<std::pair<int, int>> configs;  // antenna, sensitivity of each configuration
  std::vector<std::pair<int, int>> outputs;  // output, inhibit flag of each selection
  std::vector<int> leds;
  bool passThrough = false;

  void reset()
  {
    std::lock_guard<std::mutex> guard(lock);
    stations = {8830, 9520, 10150};
    scanResult = -1;
    initFails = tuneFails = phoneJack = passThrough = false;
    tuned = 0;
    tuneRequests.clear();
    inits = deinits = 0;
    configs.clear();
    outputs.clear();
    leds.clear();
  }
};

inline sFakeBoard& fakeBoard()
{
  static sFakeBoard board;
  return board;
}

inline BoardCtlCalls fakeCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* board, short* firmware) {
    *board = 100;
    *firmware = 1;
  };
  calls.user_setled = [](int, int state) {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    fakeBoard().leds.push_back(state);
    return 1;
  };
  calls.audio_IsPhoneJack = [] { return fakeBoard().phoneJack ? 1 : 0; };
  calls.audio_IsLineInJack = [] { return 0; };
  calls.audio_SelectOutput = [](int output, int flag) {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    fakeBoard().outputs.emplace_back(output, flag);
    return 1;
  };
  calls.audio_SelectRecord = [](int) { return 1; };
  calls.audio_SetPassThrough = [](int on) {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    fakeBoard().passThrough = on != 0;
    return 1;
  };
  calls.audio_SetVolumeSpk = [](int, int) { return 1; };
  calls.audio_SetVolumeHP = [](int, int) { return 1; };
  calls.fmradio_init = [] {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    ++fakeBoard().inits;
    return fakeBoard().initFails ? 0 : 1;
  };
  calls.fmradio_deinit = [] {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    ++fakeBoard().deinits;
  };
  calls.fmradio_config = [](int* config) {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    fakeBoard().configs.emplace_back(config[0], config[1]);
  };
  calls.fmradio_scan = [](unsigned short* frequencies, int maximum) {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    sFakeBoard& b = fakeBoard();
    if (b.scanResult >= 0) {
      for (int i = 0; i < std::min(b.scanResult, maximum); ++i) frequencies[i] = static_cast<unsigned short>(6400 + 5 * i);
      return b.scanResult;
    }
    const int count = std::min(static_cast<int>(b.stations.size()), maximum);
    std::copy(b.stations.begin(), b.stations.begin() + count, frequencies);
    return count;
  };
  calls.fmradio_setfreq = [](unsigned short frequency) -> unsigned short {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    fakeBoard().tuneRequests.push_back(frequency);
    if (fakeBoard().tuneFails || frequency < 6400 || frequency > 10800) return 0;
    fakeBoard().tuned = frequency;
    return frequency;
  };
  calls.fmradio_seek = [](int up) -> unsigned short {
    std::lock_guard<std::mutex> guard(fakeBoard().lock);
    sFakeBoard& b = fakeBoard();
    unsigned short found = 0;
    for (unsigned short f : b.stations) {
      if (up ? f > b.tuned && (found == 0 || f < found) : f < b.tuned && f > found) found = f;
    }
    if (found != 0) b.tuned = found;
    return found;
  };
  return calls;
}

// Runs `body` on its own thread; when the test ends before it does, Stop is pressed until it
// returns, so that no thread outlives the test.
template <typename Result>
class cRunner {
public:
  cRunner(cScriptedKeys& keys, std::function<Result()> body)
      : m_keys(keys), m_future(std::async(std::launch::async, std::move(body)))
  {
  }
  ~cRunner()
  {
    while (m_future.valid() && m_future.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
  }
  cRunner(const cRunner&) = delete;
  cRunner& operator=(const cRunner&) = delete;

  bool returned(std::chrono::seconds bound = std::chrono::seconds(20))
  {
    return m_future.wait_for(bound) == std::future_status::ready;
  }
  Result result() { return m_future.get(); }

private:
  cScriptedKeys& m_keys;
  std::future<Result> m_future;
};

class cFmTest : public spoken_test::cSpokenTest {
protected:
  cFmTest()
  {
    known({"NOT_PROGRAMMED", "DOT1", "0", "MEGAHERTZ", "FREQ", "EXACT_TUNE", "FOUND_STATIONS", "FAVORITE_STATIONS",
           "INTERNET_STATIONS", "LINEAR_IN", "LINEIN_PLUGGED", "LINEIN_UNPLUGGED", "BAND_BEGIN", "FAV_STATION_1ST",
           "STOP", "SCAN_BAND", "BEGINED", "ENDED", "STATIONS_1", "STATIONS_2", "STATIONS_3", "NO_STATIONS",
           "SETTINGS_SAVED", "WILLBE", "CONFIRM_PLEASE", "CANCELLED_1", "SAVE_FAV", "DONE", "FAV_REMOVE",
           "STATION_REMOVE", "STATION_REMOVED", "FAV_STATION", "NOT_FOUND_FEMALE", "SILENCE", "INTERNAL_F", "ERROR",
           "RUS_I_LETTER", "HUNDREDTHS2", "MHZ1", "MHZ2", "EMPTY_INPUT", "NONUMBER_REPEATINPUT", "JMP_FM_NUM",
           "JMP_FM_FREQ", "LOW_F", "MIDDLE_F", "HIGH_F", "DELETE_ALL_FAV", "CREATE_VLABEL", "CHANGE_VLABEL",
           "DEL_VLABEL", "EQ_SETTINGS", "EXIT_MENU", "DIGITS"});
    kbd_init();
    g_kbd_locked = false;
    fakeBoard().reset();
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    board_bridge_install(&cBoardCtl::getInstance(true));
    sound_bridge_install(&cBoardCtl::getInstance(true));
    cBoardCtl::getCachedHardware(nullptr, nullptr);
    m_keys.ticks(1);
    cCompexDbWrapper::getInstance();
    cPlayerEvents::getInstance().setJackStates(false, false);
    cPlayerEvents::getInstance().takeHeadphonesInserted();
    cPlayerEvents::getInstance().takeHeadphonesRemoved();
    for (const char* key : {"fm_subfunc", "fm_found_idx", "fm_fav_idx", "freq_tunned", "fm_speaker_force_on"})
      settings().setInt(key, 0, false);
    settings().setInt("antenna_s", 1, true);
    cFmPlayer& p = player();
    p._navMode = 0;
    p._mode = eFmFoundStations;
    p._number = 0;
    p._freq = 0;
    p._position = 0;
    p._tunerOn = 0;
    p._speakerForced = 0;
  }
  ~cFmTest() override
  {
    board_bridge_install(nullptr);
    sound_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
    cCompexDbWrapper::getInstance()->release();
  }

  static cFmPlayer& player() { return cFmPlayer::getInstance(); }
  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Fills a station table with (number, frequency) rows.
  static void stations(const char* table, const std::vector<std::pair<int, int>>& rows)
  {
    cCompexDbWrapper::getInstance()->execute(std::string("DELETE FROM [") + table + "]", "test");
    for (const auto& [number, freq] : rows) {
      cCompexDbWrapper::getInstance()->execute(std::string("INSERT INTO [") + table + "] (number, freq) VALUES (?,?)",
                                               "test", {int64_t{number}, int64_t{freq}});
    }
  }

  // The table's rows as "number:freq", by number.
  static std::vector<std::string> rows(const char* table)
  {
    std::vector<std::string> out;
    for (int number = 1; number <= 1000; ++number) {
      const int freq = cCompexDbWrapper::getInstance()->queryInt(
          std::string("SELECT [freq] FROM [") + table + "] WHERE [number]=?", "test", {int64_t{number}});
      if (freq != 0) out.push_back(std::to_string(number) + ":" + std::to_string(freq));
    }
    return out;
  }

  // Presses `word`, waits until the player has taken its key, and lets go.
  void key(uint16_t word)
  {
    m_keys.press(word);
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; })) << "key not taken: " << word;
    m_keys.release();
  }

  using spoken_test::cSpokenTest::heard;
  // Waits for the transcript line of a message (short id) after the lines already waited for.
  bool heard(const std::string& id) { return m_reader.waitForLine("MSGID_" + id + " "); }
  bool heardSignal(int signal) { return m_reader.waitForLine("signal " + std::to_string(signal)); }

  // The player's run with the navigation flag; the flag as it came back.
  cRunner<int> run(uint8_t navFlag = 0, bool announce = false)
  {
    m_navFlag = navFlag;
    return cRunner<int>(m_keys, [this, announce] { return player().play(&m_navFlag, announce); });
  }

  uint8_t m_navFlag = 0;
  BoardCtlCalls m_calls = fakeCalls();
  cScriptedKeys m_keys;
  cLogCapture m_log;
  cTranscriptReader m_reader{m_transcript};
};

}  // namespace fm_test
