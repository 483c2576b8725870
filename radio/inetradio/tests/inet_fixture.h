// What the internet radio tests share: the spoken-report fixture (device root, message rows,
// transcript, quick clock), the simulated board behind the hardware bridge with a home network
// the Wi-Fi worker joins and a line-in jack the test plugs, a fake catalogue on a test-CA HTTPS
// server, a fake station server, scripted keys and a log capture. The radio under test is the
// program's one radio, put back to its first state for each test.
#pragma once

#include "app/bridge/boardctl_calls.h"
#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/clb/user_clb.h"
#include "connectivity/wifi_bt_if/WiFiConnectorContextStack.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "internet/webhelpers/tests/webhelpers_fixture.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/iphlp/iphlpapi.h"
#include "radio/fmplayer/inet_radio_link.h"
#include "radio/inetradio/cInetRadio.h"
#include "sound/bassio/bass_net_hooks.h"
#include "sound/messages/device_report_hooks.h"
#include "sound/volume/cSoundBridge.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/dbInternetStations.h"
#include "testsupport/cFakeCatalogService.h"
#include "testsupport/cFakeHttpServer.h"
#include "testsupport/cFakeStationServer.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/radiostation_xml.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <memory>
#include <string>

namespace inet_test {

using spoken_test::Ids;

inline std::atomic<bool>& lineInPlugged()
{
  static std::atomic<bool> plugged{false};
  return plugged;
}

// The program's user callback stands in only for the Wi-Fi worker here.
inline void deliverToWorker(int operation, int data)
{
  if (operation == _OPERATION_WIFI) onWifiEvent(data);
}

inline BoardCtlCalls simulatedBoard()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*sink)(int, const char*), int level) {
    return boardctl_library_calls().user_init(&deliverToWorker, sink, level);
  };
  calls.user_deinit = [] { return 1; };
  // A set serial: the catalogue client takes its last digits.
  calls.user_getver = [](char* buffer, int size) {
    std::strncpy(buffer, "3.20.7.2026121512345", size_t(size));
    return 1;
  };
  calls.audio_IsLineInJack = [] { return lineInPlugged() ? 1 : 0; };
  return calls;
}

// Runs `body` on its own thread; when the test ends before it does, Stop is pressed until it
// returns, so that no thread outlives the test.
class cRunner {
public:
  cRunner(cScriptedKeys& keys, std::function<int()> body)
      : m_keys(keys), m_future(std::async(std::launch::async, std::move(body)))
  {
  }
  ~cRunner()
  {
    while (m_future.valid() && m_future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
      m_keys.press(KBD_BIT_STOP);
      m_keys.release();
    }
  }
  cRunner(const cRunner&) = delete;
  cRunner& operator=(const cRunner&) = delete;

  bool returned(std::chrono::seconds bound = std::chrono::seconds(30))
  {
    return m_future.wait_for(bound) == std::future_status::ready;
  }
  int result() { return m_future.get(); }

private:
  cScriptedKeys& m_keys;
  std::future<int> m_future;
};

class cInetTest : public spoken_test::cSpokenTest {
protected:
  static constexpr const char* kStationPath = "/opds/internet_radiostation_by_uid/";

  cInetTest()
  {
    known({"INTERNET_STATIONS", "NO_STATIONS", "LINEAR_IN", "NOT_PROGRAMMED", "NO_INET_STATION", "STATION_REMOVED",
           "STOP", "NO_CONNECTION", "BAD_URL", "BAD_CONTENT", "BASS_ERROR_CODEC", "WIFI_OFF", "INET_STATION_1ST",
           "STREAM_LOW", "STREAM_MEDUIM", "STREAM_HIGH", "WILLBE", "STATION_REMOVE", "CONFIRM_PLEASE", "CANCELLED_1",
           "INTERNAL_F", "ERROR", "WIFI_CONN_TO", "SUCCESSFULLY", "SIGNAL_LEVEL", "WIFI_MAC", "WIFI_IP",
           "COULDNOT_CONNECT", "COULDNOT_CONNECT_SIVRACAT", "CURLE_ERROR_7", "CURLE_ERROR_28", "SILENCE",
           "STREAM_QUAL", "EXIT_MENU", "CONNECT_ERROR", "NO_NETWORKS", "WIFI_NOPREFFERED"});
    kbd_init();
    g_kbd_locked = false;
    lineInPlugged() = false;
    iphlp_reset();
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    settings().setInt("enable_wifi", 1, true);
    settings().setInt("wifi_off_after", 60, true);
    settings().cleanPrefferedNets();
    for (const char* key : {"fm_inet_idx", "fm_quality"}) settings().setInt(key, 0, false);
    settings().setInt("stream_quality", 1, false);
    settings().setInt("wifi_on", 1, false);
    setenv(HTTP_CA_FILE_ENV, m_ca.caFile().c_str(), 1);
    m_service = std::make_unique<cFakeCatalogService>(m_secure, m_plain);
    cCompexDbWrapper::getInstance();
    cInetRadio& r = radio();
    r.freeStream();
    r._defaultsAdded = 0;
    r._navMode = 0;
    r._number = 0;
    r._quality = 1;
    r._stateSince = 0;
    r._recState = eInetRecNone;
    for (std::string* text : {&r._url, &r._urlHigh, &r._urlMedium, &r._urlLow, &r._userAgent, &r._title, &r._descr,
                              &r._station_id})
      text->clear();
  }

  void SetUp() override
  {
    ASSERT_TRUE(m_board.start());
    ASSERT_TRUE(gpio_handle_open());
    board_bridge_install(&cBoardCtl::getInstance(true));
    sound_bridge_install(&cBoardCtl::getInstance(true));
    wifiResetCancelling();
    webhelpers_test::setServiceBase(eServiceCatalog, m_service->catalogBase());
    // As the program installs them at start-up.
    BassNetHooks hooks = bass_net_hooks().get();
    hooks.wifiContextPush = [](const char* name) { WiFiConnectorContextStack::getInstance().push(name); };
    hooks.wifiContextPop = [] { WiFiConnectorContextStack::getInstance().pop(); };
    m_savedNetHooks = bass_net_hooks().install(hooks);
    m_savedLink = inet_radio_link().get();
    DeviceReportSources reports = device_report_sources().get();
    reports.boardVersionText = [](std::string& text) {
      char buffer[128] = {};
      if (!cBoardCtl::getInstance(true).userGetver(buffer, sizeof buffer)) return false;
      text = buffer;
      return true;
    };
    m_savedReports = device_report_sources().install(reports);
    inetRadioInstallServices();
  }

  void TearDown() override
  {
    if (HasFailure()) {
      for (const auto& line : m_log.lines()) std::fprintf(stderr, "%s\n", line.text.c_str());
    }
    radio().freeStream();
    bass_net_hooks().install(m_savedNetHooks);
    inet_radio_link().install(m_savedLink);
    device_report_sources().install(m_savedReports);
    webhelpers_test::setServiceBase(eServiceCatalog, "");
    WiFiConnectorContextStack& stack = WiFiConnectorContextStack::getInstance();
    stack.power_off("test end");
    stack.shutdown();
    wifiModulePowerOff();
    wifiResetCancelling();
    kbd_take_pending_key();
    board_bridge_install(nullptr);
    sound_bridge_install(nullptr);
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
    boardctl_library_calls().user_deinit();
    iphlp_reset();
    unsetenv(HTTP_CA_FILE_ENV);
    cCompexDbWrapper::getInstance()->release();
  }

  static cInetRadio& radio() { return cInetRadio::getInstance(); }
  static dbInternetStations& stations() { return *dbInternetStations::getInstance(); }
  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // The module sees one network and the worker prefers it.
  void homeNetwork()
  {
    cEsp8266Model::sNetwork entry;
    entry.ssid = "Home";
    entry.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 1};
    entry.rssi = -60;
    entry.authMode = 3;
    entry.key = "secret123";
    m_board.wifi().setNetworks({entry});
    WifiNetConfig config{};
    config.ssidLength = 4;
    std::memcpy(config.ssid, "Home", 4);
    config.security = 6;
    config.encryption = 3;
    std::memcpy(config.key, "secret123", 9);
    wifiSetPrefferedList({config}, false);
  }

  // Joins the home network ahead, as a radio reached after another network user would find it.
  void joined()
  {
    homeNetwork();
    WiFiConnectorContextStack::getInstance().push("test");
    ASSERT_EQ(WiFiConnectorWithTimeout::Connect(eBreakNone, false, false), eWifiConnected);
    WiFiConnectorContextStack::getInstance().pop();
  }

  // A station the catalogue knows, stored as the user's station; its number.
  int station(const std::string& id, const sRadiostationXml& answer)
  {
    m_service->serveOpdsPage(kStationPath + id, radiostationXml(answer));
    EXPECT_TRUE(stations().append_InternetStation(id, "", "", "", "", answer.title.value_or(id), "", false, true));
    std::string stationId, title, descr, high, medium, low, agent;
    for (int number = 1; number < 100; ++number) {
      if (stations().read_InternetStationByNumber(number, stationId, title, descr, high, medium, low, agent) ==
              number &&
          stationId == id)
        return number;
    }
    return 0;
  }

  // Makes station `number` current.
  void select(int number)
  {
    settings().setInt("fm_inet_idx", number, false);
    radio().loadCurrentStation();
  }

  // A stream the station server plays, its URL.
  std::string liveStation(const std::string& path = "/live.mp3")
  {
    EXPECT_TRUE(m_stations.addStation(path, cFakeStationServer::eMp3, 2));
    return m_stations.url(path);
  }

  // The text as the log holds it.
  static std::string logged(const std::string& utf8) { return utf8_to_cp1251_str(utf8); }

  bool waitLogged(const std::string& utf8, std::chrono::seconds bound = std::chrono::seconds(20))
  {
    return scripted_wait_until([&] { return m_log.contains(logged(utf8)); }, bound);
  }

  // Presses `word`, waits until the radio has taken its key, and lets go.
  void key(uint16_t word)
  {
    m_keys.press(word);
    EXPECT_TRUE(scripted_wait_until([] { return kbd_pending_key() == eScanNone; })) << "key not taken: " << word;
    m_keys.release();
  }

  cRunner run(uint8_t navFlag = 0, bool announce = false)
  {
    m_navFlag = navFlag;
    return cRunner(m_keys, [this, announce] { return radio().play(&m_navFlag, announce); });
  }

  // Spoken ids and texts until `id` (a short id, or "text:..."), bounded.
  Ids heardUntil(const std::string& id)
  {
    Ids said;
    scripted_wait_until(
        [&] {
          for (const std::string& item : heard()) said.push_back(item);
          return std::find(said.begin(), said.end(), id) != said.end();
        },
        std::chrono::seconds(30));
    return said;
  }

  uint8_t m_navFlag = 0;
  BassNetHooks m_savedNetHooks;
  sInetRadioLink m_savedLink;
  DeviceReportSources m_savedReports;
  BoardCtlCalls m_calls = simulatedBoard();
  cBoardSimulator m_board{320};
  cLogCapture m_log;
  cScriptedKeys m_keys;
  cFakeHttpCa m_ca{m_root.root()};
  cFakeHttpServer m_secure{m_ca.certFile(), m_ca.keyFile()};
  cFakeHttpServer m_plain;
  std::unique_ptr<cFakeCatalogService> m_service;
  cFakeStationServer m_stations{20};
};

}  // namespace inet_test
