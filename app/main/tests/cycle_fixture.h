// What the main-cycle tests share: the spoken-report fixture (device root, message rows,
// transcript as short ids, quick clock), a fresh keyboard layer with scripted keys, and the
// hardware bridge started over a scripted board that records LED, USB host and sleep requests
// and answers the power status it is given.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/bridge/nfc_hooks.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/sys_tick.h"
#include "app/hooks/close_request.h"
#include "app/settings/cSettingsRuntime.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace cycle_test {

using spoken_test::Ids;

// The scripted board's state; the plain functions of its call table read and write it.
struct ScriptedBoard {
  std::atomic<short> board{100};
  std::atomic<int> status{0};
  std::atomic<int> sleeps{0};
  std::mutex lock;
  std::vector<std::string> events;  // "led 1", "usb 1", "sleep"

  void record(const std::string& event)
  {
    std::lock_guard<std::mutex> guard(lock);
    events.push_back(event);
  }
  std::vector<std::string> takeEvents()
  {
    std::lock_guard<std::mutex> guard(lock);
    return std::exchange(events, {});
  }
};

inline ScriptedBoard& board()
{
  static ScriptedBoard instance;
  return instance;
}

inline BoardCtlCalls scriptedCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* shBoard, short* firmware) {
    *shBoard = board().board;
    *firmware = 1;
  };
  calls.user_setled = [](int, int state) {
    board().record("led " + std::to_string(state));
    return 1;
  };
  calls.usb_host = [](int on) { board().record("usb " + std::to_string(on)); };
  calls.power_sleep = [] {
    ++board().sleeps;
    board().record("sleep");
    return 1;
  };
  calls.power_getstatus = [](int* status) {
    *status = board().status;
    return status;
  };
  calls.user_GetIntDisk = [](char* buffer, int size) {
    std::snprintf(buffer, size_t(size), "Internal Card");
    return 1;
  };
  return calls;
}

class cCycleTest : public spoken_test::cSpokenTest {
protected:
  // `boardNumber` 320 and up is the board with NFC and Bluetooth.
  explicit cCycleTest(short boardNumber = 100)
  {
    known({"KEYBOARD_BLOCKED", "KEYBOARD_UNLOCKED", "LOW_BAT", "CONFIRM_PLEASE", "DONE", "CANCELLED_1",
           "MODE_BOOKS"});
    m_root.makeDir("/Internal Card/RUNTIME/LOGS");
    kbd_init();
    g_kbd_locked = false;
    eCloseAppCmd = eCloseAppCmdNone;
    board().board = boardNumber;
    board().status = 0;
    board().sleeps = 0;
    board().takeEvents();
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    board_bridge_install(&cBoardCtl::getInstance(true));
    cBoardCtl::getCachedHardware(nullptr, nullptr);
    // Start-up leaves the LED on.
    set_led(true);
    board().takeEvents();
  }
  ~cCycleTest() override
  {
    // The idle polls of the cycle start the Wi-Fi users' idle thread; it ends with the test.
    WiFiConnectorContextStack::getInstance().power_off("test end");
    WiFiConnectorContextStack::getInstance().shutdown();
    bridge_nfc_hooks_install({});
    board_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // The wake log's text so far.
  std::string wakeLog() const { return m_root.readFile("/Internal Card/RUNTIME/LOGS/wake.log"); }

  BoardCtlCalls m_calls = scriptedCalls();
  cScriptedKeys m_keys;
  cLogCapture m_log;
};

}  // namespace cycle_test
