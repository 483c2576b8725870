// The controller tests' fixture: speech on the null device with a transcript, a quick program
// clock, a fake module behind "COM2:", a recording board of kind 2 and scripted keys.
#pragma once

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "connectivity/bluetooth/bt_do_connect.h"
#include "connectivity/bluetooth/tests/bt_fakes.h"
#include "platform/clock/clock.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <algorithm>
#include <chrono>

namespace bt_test {

using spoken_test::Ids;

class cBtControllerTest : public spoken_test::cSpokenTest {
protected:
  static constexpr auto kBound = std::chrono::seconds(20);
  static constexpr uint32_t kLinkLimitMs = 600000;

  explicit cBtControllerTest(sBtModuleScript script = sBtModuleScript(), unsigned timeScale = 50)
      : cSpokenTest(timeScale), m_port(std::move(script))
  {
    known({"CANCELLED_1", "ERROR", "BTDEV_WILLBE_DISCON", "BTDEV_DISCONNECTED"});
    kbd_init();
  }

  ~cBtControllerTest() override
  {
    m_controller.StopWorker();
    kbd_take_pending_key();
  }

  cFakeBtModule& module() { return m_port.module(); }

  void key(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
  }

  bool waitFor(const std::function<bool()>& condition) { return scripted_wait_until(condition, kBound); }

  // Starts the worker and links the device through the module. The limit is the user's
  // patience, not under test here: ten minutes of the quick clock leave a busy host seconds.
  void linkTo(const BtDeviceRecord& device)
  {
    ASSERT_TRUE(m_controller.StartWorker());
    ASSERT_TRUE(bt_do_connect(m_controller, device, 0, kLinkLimitMs));
  }

  // Everything heard since the start, kept across calls.
  const Ids& heardSoFar()
  {
    const Ids fresh = spoken();
    m_heard.insert(m_heard.end(), fresh.begin(), fresh.end());
    return m_heard;
  }

  size_t heardCount(const std::string& item)
  {
    const Ids& all = heardSoFar();
    return size_t(std::count(all.begin(), all.end(), item));
  }

  cLogCapture m_log;
  cFakeModulePort m_port;
  cFakeBtBoard m_board;
  cBtConnCtrl2 m_controller{m_board};
  BtControllerProbe m_probe{m_controller};
  cScriptedKeys m_keys;
  Ids m_heard;
};

}  // namespace bt_test
