/*
 * Runs the factory test as a chain of stages, where a failed check, USB stage or network
 * connection ends the run with 0 before the step list starts. The preparation fills the ini values
 * and the network record that the later stages use. A network context is held for the whole run.
 * Only a result of 1 leads on to the factory reset and power off.
 */
#include "connectivity/otk/otk_test.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/log/MyLoggerBase.h"
#include "app/log/sdlog.h"
#include "app/service/service_actions.h"
#include "app/settings/cSettingsRuntime.h"
#include "connectivity/otk/otk_card.h"
#include "connectivity/otk/otk_hooks.h"
#include "connectivity/otk/otk_keyboard_test.h"
#include "connectivity/otk/otk_steps.h"
#include "connectivity/otk/otk_usb_test.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/volume/sound_volume.h"

namespace {

constexpr int kTestSpeechRate = 9;
// "Станция" is feminine: "одна станция", "две станции".

// The test is a user of the network from its start to every one of its exits.
class cOtkNetworkUser {
public:
  cOtkNetworkUser() { WiFiConnectorContextStack::getInstance().push("_TestOtk"); }
  ~cOtkNetworkUser() { WiFiConnectorContextStack::getInstance().pop(); }
  // A copy would pop the context a second time for a single push.
  cOtkNetworkUser(const cOtkNetworkUser&) = delete;
  cOtkNetworkUser& operator=(const cOtkNetworkUser&) = delete;
};

void scanFmBand(unsigned volumeAfter)
{
  SayMessage("MSGID_SCAN_BAND", true);
  const OtkHooks hooks = otk_hooks().get();
  int found = 0;
  if (hooks.scanFmBand)
    found = hooks.scanFmBand();
  else
    sdlog_error("_TestOtk: the FM band scan is not installed");
  // The scan runs at the volume set by the caller; the new one applies from the result
  // announcement onwards.
  SetSoundVolume(volumeAfter, false);
  SayMessage("MSGID_ENDED", true);
  AloudNumber(found, eGenderFeminine);
  static const char* const kStations[] = {"MSGID_STATIONS_1", "MSGID_STATIONS_2", "MSGID_STATIONS_3"};
  // Russian needs three plural forms, hence three messages. A negative count is taken as 0 here,
  // because the cast would turn -1 into 18446744073709551615.
  SayMessage(kStations[AloudPluralForm(static_cast<uint64_t>(found < 0 ? 0 : found))], true);
}

}  // namespace

const std::vector<OtkTestEntry>& otkTestList()
{
  // The FM and line entries share one procedure, and so do the two microphone entries; only the
  // spoken message tells the operator which input is meant. The list is built on the first call
  // and lives until the program ends, so the returned reference stays valid.
  static const std::vector<OtkTestEntry> list = {
      {"MSGID_OTK_BT", &OtkTestBt, true},
      {"MSGID_OTK_WIFI", &OtkTestWifi, false},
      {"MSGID_OTK_FM_RECORD", &OtkTestFm, false},
      {"MSGID_OTK_LINE_RECORD", &OtkTestFm, false},
      {"MSGID_OTK_MIC_RECORD_I", &OtkTestMic, false},
      {"MSGID_OTK_MIC_RECORD_E", &OtkTestMic, false},
      {"MSGID_OTK_ALARM", &OtkTestSleep, false},
  };
  return list;
}

bool otkPrepare(OtkIni& ini, WifiNetConfig& network)
{
  if (OtkGetCardMode() != eOtkCardTest) return false;
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  settings->setInt("rate_aloud", kTestSpeechRate, true);
  // The default network must be in place before loading, since a missing otk.ini is written with
  // the defaults.
  OtkDefaultTestNet(ini.net);
  otkIniLoad(ini);
  if (otkIniDisabled(ini)) {
    sdlog_message("_TestOtk: disabled by otk.ini");
    return false;
  }
  network = WifiNetConfig{};
  // The record's conversion cuts what is too long; the test must not join a shortened network.
  const bool fits = ini.net.ssid.size() <= WIFI_NET_MAX_SSID && ini.net.key.size() <= WIFI_NET_MAX_KEY;
  // The length check comes first, so an oversized name or key never reaches the conversion, which
  // fills the record as raw bytes.
  if (!fits || !settings->prefferedNetToWifiNetConfig(ini.net, reinterpret_cast<unsigned char*>(&network))) {
    SayTextUtf8("Ошибка настроек сети о тэ ка");
    return false;
  }
  return true;
}

int _TestOtk()
{
  // Declared first, so it is destroyed last and the context is popped on every return below.
  const cOtkNetworkUser user;
  OtkIni ini;
  WifiNetConfig network{};
  if (!otkPrepare(ini, network)) return 0;
  cBoardCtl::getInstance(true).usbHost(true);
  // The first volume serves the band scan, the second everything after it.
  SetSoundVolume(ini.soundVolume1, false);
  scanFmBand(ini.soundVolume2);
  otkKeyboardTest();
  if (!otkUsbTest(ini.usbFileToPlay)) return 0;
  if (!WiFiConnectorContextStack::getInstance().connectTo(network, true)) return 0;
  return otkRunTestList(otkTestList(), board_bridge().boardKind());
}

void otkFactoryResetAndPowerOff()
{
  // The log file lies in the runtime folder that the reset empties, so it is closed first.
  MyLoggerBase::instance().close();
  SayMessage("MSGID_FACTORY_RESET", true);
  DoFactoryReset();
  AskSystemShutdown();
}

void OtkTestAndFactoryReset()
{
  if (_TestOtk() == 1) otkFactoryResetAndPowerOff();
}
