// What the factory-test tests share: the service fixture (device root with a message database,
// speech on the null device read back from the transcript, scripted keys, the settings store,
// the hardware bridge over a scripted board that records its power-off), the prompts of the
// test, and the test's upward hooks emptied after each test.
#pragma once

#include "app/service/tests/service_fixture.h"
#include "connectivity/otk/otk_hooks.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"

#include <string>

namespace otk_test {

using spoken_test::Ids;

// "Ошибка настроек сети о тэ ка" as the transcript shows it.
inline const std::string kNetworkErrorHeard = "text:Ошибка настроек сети о тэ ка";

class cOtkTest : public service_test::cServiceTest {
protected:
  explicit cOtkTest(short boardNumber = 320) : cServiceTest(boardNumber)
  {
    known({"OTK_BT", "OTK_WIFI", "OTK_FM_RECORD", "OTK_LINE_RECORD", "OTK_MIC_RECORD_I", "OTK_MIC_RECORD_E",
           "OTK_ALARM", "OTK_FAILED", "OTK_INTERRUPTED", "SCAN_BAND", "ENDED", "STATIONS_1", "STATIONS_2",
           "STATIONS_3", "USB_MEDIA_OFF", "FILEERR_EXT", "OTK_BT_TAP", "NFC_NOT_FOUND"});
  }
  ~cOtkTest() override
  {
    otk_hooks().install({});
    WiFiConnectorContextStack::getInstance().shutdown();
  }

  // A test card: "/External Card/OTK".
  void insertTestCard() { m_root.makeDir("/External Card/OTK"); }

  // Holds `word` until a loop that reads the held keys after each key wait has surely read it
  // (it woke twice while the word was held), then releases it.
  void holdUntilRead(uint16_t word)
  {
    m_keys.press(word);
    for (int wake = 0; wake < 2; ++wake) {
      ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
      kbd_replace_pending_key(eScanJoystickRight);
    }
    ASSERT_TRUE(scripted_wait_until([] { return kbd_pending_key() == 0; }));
    m_keys.release();
  }

  // The keyboard step passed: each tested key held alone until read, the last one until the
  // transcript shows `nextLine` (the step has ended, so nothing else reads keys for it).
  void pressTheTwelveKeys(const std::string& nextLine)
  {
    for (uint16_t bit : {0x1, 0x4, 0x8, 0x10, 0x40, 0x80, 0x200, 0x800, 0x1000, 0x2000, 0x8000})
      holdUntilRead(bit);
    m_keys.press(KBD_BIT_JUMP_REPEAT);
    EXPECT_TRUE(m_reader.waitForLine(nextLine));
    m_keys.release();
  }
};

}  // namespace otk_test
