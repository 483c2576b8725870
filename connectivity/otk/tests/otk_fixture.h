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
};

}  // namespace otk_test
