// What the Bluetooth menu tests share: the menu fixture (speech on the null device, transcript
// as short ids, scripted keys, the menu run on a thread), a board with Bluetooth, and a
// scripted controller double in the controller slot that records the calls made of it.
#pragma once

#include "app/btmenu/bt_controller_hooks.h"
#include "app/btmenu/bt_menu.h"
#include "app/hooks/sound_hooks.h"
#include "app/keyboard/event_flags.h"
#include "app/menus/menu_engine.h"
#include "app/menus/tests/menu_fixture.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings/settings_hooks.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>
#include <string>
#include <vector>

namespace bt_menu_test {

using spoken_test::Ids;

// A device record with a one-byte address, a name and a signal strength.
inline BtDeviceRecord device(uint8_t address, const std::string& name, int dbm)
{
  BtDeviceRecord record;
  for (size_t i = 0; i < BtDeviceRecord::kAddressSize; ++i) record.bytes[i] = uint8_t(0xa0 + i);
  record.bytes[BtDeviceRecord::kAddressSize - 1] = address;
  record.bytes[BtDeviceRecord::kSignalOffset] = static_cast<uint8_t>(static_cast<int8_t>(dbm));
  std::memcpy(record.bytes + BtDeviceRecord::kNameOffset, name.data(),
              std::min(name.size(), BT_DEVICE_RECORD_SIZE - BtDeviceRecord::kNameOffset));
  return record;
}

// The controller as a script: what a scan delivers (nothing until set), whom it is connected
// to, and how connect and disconnect answer. Calls are recorded as "scan 1", "connect NAME
// TICKS", "disconnect SPEAK enable_bt=V" (the stored setting at the moment of the call).
class cBtControllerDouble {
public:
  BtControllerHooks hooks()
  {
    BtControllerHooks h;
    h.state = [this](BtDeviceRecord* out) {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_connected && out != nullptr) *out = *m_connected;
      return m_connected ? int(eStConnected) : m_idleState;
    };
    h.audioBtScan = [this](int flag) { record("scan " + std::to_string(flag)); };
    h.audioBtGetDevicesList = [this](std::vector<BtDeviceRecord>& devices) {
      ++m_polls;
      std::lock_guard<std::mutex> lock(m_lock);
      if (!m_found) return false;
      devices = *m_found;
      return true;
    };
    h.btDoConnect = [this](const BtDeviceRecord& record, int, int ticks) {
      this->record("connect " + record.name() + " " + std::to_string(ticks));
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_connectSucceeds) m_connected = record;
      return m_connectSucceeds;
    };
    h.btDoDisconnect = [this](bool speak) {
      const int stored = cSettingsRuntime::getInstance(true)->getInt("enable_bt", -1);
      record("disconnect " + std::to_string(int(speak)) + " enable_bt=" + std::to_string(stored));
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_disconnectSucceeds) m_connected.reset();
      return m_disconnectSucceeds;
    };
    return h;
  }

  void deliver(std::vector<BtDeviceRecord> found)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_found = std::move(found);
  }
  void connectTo(const BtDeviceRecord& record)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_connected = record;
  }
  void setIdleState(int state)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_idleState = state;
  }
  void setAnswers(bool connectSucceeds, bool disconnectSucceeds)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_connectSucceeds = connectSucceeds;
    m_disconnectSucceeds = disconnectSucceeds;
  }
  bool connected()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_connected.has_value();
  }
  // The calls recorded since the last take.
  std::vector<std::string> takeCalls()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_calls, {});
  }
  int polls() const { return m_polls.load(); }

private:
  void record(const std::string& call)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(call);
  }

  std::mutex m_lock;
  std::optional<std::vector<BtDeviceRecord>> m_found;
  std::optional<BtDeviceRecord> m_connected;
  int m_idleState = eStReady;
  bool m_connectSucceeds = true;
  bool m_disconnectSucceeds = true;
  std::vector<std::string> m_calls;
  std::atomic<int> m_polls{0};
};

class cBtMenuTest : public menu_test::cMenuTest {
protected:
  // `timeScale` above the spoken fixture's 20 runs the two-minute search limit quicker.
  explicit cBtMenuTest(unsigned timeScale = 20)
  {
    clock_set_time_scale(timeScale);
    m_previousSettings = settings_hooks_install(boardHooks(2));
    m_previousSound = sound_hooks_install(
        {[](const char* msgid, bool breakable) { SayMessageOrSignal(msgid, breakable); }, {}});
    m_previousController = bt_controller_hooks().install(m_bt.hooks());
    known({"SEEK_BT_DEVICES", "WILLBE", "CONFIRM_PLEASE", "BEGINED", "FOUND_M3", "DEVICE_1",
           "DEVICE_2", "DEVICE_3", "0", "1_3", "2_1", "60", "100", "PERCENT3", "SIGNAL_LEVEL",
           "ALREADY_CONN", "ALREADY_CONNECTED", "BT_PAIRING", "BTDEV_CONNECTED",
           "BTDEV_WILLBE_DISCON", "BT_DEV_NOT_CONN", "BT_CONTROL", "BT_IS_ON", "BT_IS_OFF",
           "BT_IS_OFF_BY_SETTINGS", "CANCELLED_1", "PARAM_CHANGE", "DONE", "SILENCE", "BT_PARAMS"});
    m_params.m_msg_on_select = "MSGID_BT_PARAMS";
    btMenuAttach(&m_params);
    g_last_bt_device_connected = false;
    settings().setInt("enable_bt", 1, true);
  }
  ~cBtMenuTest() override
  {
    bt_controller_hooks().install(std::move(m_previousController));
    sound_hooks_install(std::move(m_previousSound));
    settings_hooks_install(std::move(m_previousSettings));
  }

  static SettingsHooks boardHooks(int kind)
  {
    SettingsHooks hooks;
    hooks.boardKind = [kind] { return kind; };
    return hooks;
  }

  cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Opens the Bluetooth list as the settings menu does (its first item is announced).
  std::future<int> openMenu()
  {
    return run([this] { return EnterMenu(&m_params, nullptr, false, "HLPID_BLUETOOTH", false); });
  }

  // Waits for the transcript line of a synthesised text.
  bool heardText(const std::string& text) { return m_reader.waitForLine("text " + text); }

  // Enters the device search from the top of the Bluetooth list and confirms it.
  void startSearch()
  {
    ASSERT_TRUE(heard("SEEK_BT_DEVICES"));
    key(KBD_BIT_JOYSTICK_RIGHT);
    ASSERT_TRUE(heard("CONFIRM_PLEASE"));
    key(KBD_BIT_PLAY);
  }

  // What was heard since the last call: short ids, "text NAME" for a name, "signal N".
  Ids heardItems()
  {
    Ids out;
    for (const std::string& line : newLines()) {
      const std::string word = line.substr(0, line.find(' '));
      if (word == "signal" || word == "text") out.push_back(line);
      else out.push_back(word.rfind("MSGID_", 0) == 0 ? word.substr(6) : word);
    }
    return out;
  }

  cBtControllerDouble m_bt;
  MenuElement m_params;
  SettingsHooks m_previousSettings;
  SoundHooks m_previousSound;
  BtControllerHooks m_previousController;
};

}  // namespace bt_menu_test
