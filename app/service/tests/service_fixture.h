// What the service-action tests share: the menu fixture (device root with a message database,
// speech on the null device, the transcript as short ids, scripted keys, an action run on a
// thread of its own), the settings store on the root's books2.db, and the hardware bridge over
// a scripted board that reports a chosen board number and records its log-level and power-off
// calls. Power-off returns unless a test makes it end the process as the board does.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/hooks/close_request.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/service/service_actions.h"
#include "app/service/service_hooks.h"
#include "sound/bassio/bass_net_hooks.h"
#include "storage/kvradb/cCompexDbWrapper.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace service_test {

using spoken_test::Ids;

// The calls the scripted board received, as "power_off" or "user_loglevel_set 3".
class cBoardJournal {
public:
  static cBoardJournal& instance()
  {
    static cBoardJournal journal;
    return journal;
  }
  void add(std::string call)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(std::move(call));
  }
  std::vector<std::string> take()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_calls, {});
  }

  // What power_off does after it was recorded (look at the device; end the process as the
  // board does); empty: it returns as if the board had failed to switch off.
  void setPowerOff(std::function<void()> action)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_powerOff = std::move(action);
  }
  void powerOff()
  {
    add("power_off");
    std::function<void()> action;
    {
      std::lock_guard<std::mutex> lock(m_lock);
      action = m_powerOff;
    }
    if (action) action();
  }

  std::atomic<short> board{320};

private:
  std::mutex m_lock;
  std::vector<std::string> m_calls;
  std::function<void()> m_powerOff;
};

inline BoardCtlCalls scriptedBoard()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* board, short* firmware) {
    *board = cBoardJournal::instance().board;
    *firmware = 1;
  };
  calls.user_loglevel_set = [](int level) {
    cBoardJournal::instance().add("user_loglevel_set " + std::to_string(level));
    return 1;
  };
  calls.power_off = [] {
    cBoardJournal::instance().powerOff();
    return 1;
  };
  calls.user_GetExtDisk = [](char* buffer, int size) {
    std::strncpy(buffer, "External Card", size_t(size));
    return 1;
  };
  calls.user_GetUSBDisk = [](char*, int) { return 0; };
  calls.user_GetCDDisk = [](char*, int) { return 0; };
  calls.user_exsdinfo = [](char* manufacturerId, char* serialNumber) {
    std::strcpy(manufacturerId, "MID");
    std::strcpy(serialNumber, "0001");
    return 1;
  };
  calls.audio_SetVolumeSpk = [](int, int) { return 1; };
  calls.audio_SetVolumeHP = [](int, int) { return 1; };
  return calls;
}

class cServiceTest : public menu_test::cMenuTest {
protected:
  explicit cServiceTest(short boardNumber = 320)
  {
    known({"WILLBE", "CONFIRM_PLEASE", "CANCELLED_1", "DONE", "ERROR", "ERROR_2", "RECORDS_TREATED",
           "FACTORY_RESET", "SYSTEM_SHTDN", "NO_LOG_FILES", "LOG_EXPORT", "LOG_DELETE", "NO_EXTERNAL_CARD",
           "START", "STOP", "TMPFILES_REMOVING", "CLEAN_COULD", "LOW_SPACE", "SPACE_WARN1", "SPACE_WARN2",
           "SPACE_WARN3", "DB_ERROR", "KYLOBYTE1", "KYLOBYTE2", "KYLOBYTE3", "1_1", "1_2", "2_1", "2_2"});
    for (int level = 0; level <= 5; ++level) known({"DEBUGLEVEL" + std::to_string(level)});
    for (int n = 0; n <= 20; ++n) known({std::to_string(n)});
    for (int n = 30; n <= 90; n += 10) known({std::to_string(n)});
    for (int n = 100; n <= 900; n += 100) known({std::to_string(n)});
    eCloseAppCmd = eCloseAppCmdNone;
    cBoardJournal::instance().board = boardNumber;
    // The runtime folder as the board finds it when asked to switch off.
    cBoardJournal::instance().setPowerOff([this] {
      std::lock_guard<std::mutex> lock(m_powerOffLock);
      m_runtimeAtPowerOff = m_root.exists("/Internal Card/RUNTIME") ? tree("/Internal Card/RUNTIME")
                                                                    : std::optional<std::set<std::string>>();
    });
    cBoardJournal::instance().take();
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    board_bridge_install(&cBoardCtl::getInstance(true));
    EXPECT_NE(cCompexDbWrapper::getInstance()->getDatabase(), nullptr) << "books2.db did not open";
    cSettingsRuntime::getInstance(true);
  }
  ~cServiceTest() override
  {
    service_hooks().install({});
    bass_net_hooks().install({});
    cBoardJournal::instance().setPowerOff({});
    board_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  // The host path of a device path.
  std::string host(const std::string& devicePath) const { return m_root.hostPath(devicePath); }

  // The names below a device folder, relative to it, "/" after each folder; links not followed.
  std::set<std::string> tree(const std::string& devicePath) const
  {
    std::set<std::string> names;
    const std::filesystem::path base = host(devicePath);
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(base, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = std::filesystem::relative(it->path(), base).string();
      names.insert(it->is_directory() && !it->is_symlink() ? name + "/" : name);
    }
    return names;
  }

  // Presses a key and waits until the loop that reads keys has taken it; false when none did.
  bool keyTaken(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
    return scripted_wait_until([] { return kbd_pending_key() == 0; });
  }

  // What the runtime folder held when the board was asked to switch off; empty when it was gone.
  std::optional<std::set<std::string>> runtimeAtPowerOff()
  {
    std::lock_guard<std::mutex> lock(m_powerOffLock);
    return m_runtimeAtPowerOff;
  }

  BoardCtlCalls m_calls = scriptedBoard();

private:
  std::mutex m_powerOffLock;
  std::optional<std::set<std::string>> m_runtimeAtPowerOff;
};

// The ids the phrase builder says for a count below 100 of a masculine noun.
inline Ids countIds(int n)
{
  auto unit = [](int u) { return u == 1 ? std::string("1_1") : u == 2 ? std::string("2_1") : std::to_string(u); };
  if (n < 20) return {unit(n)};
  if (n % 10 == 0) return {std::to_string(n)};
  return {std::to_string(n - n % 10), unit(n % 10)};
}

// `a` followed by `b`.
inline Ids joined(Ids a, const Ids& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace service_test
