// The whole factory test through its real code, with the radio, recorder and internet mode as
// fakes: the volumes of otk.ini, the FM scan's count in its plural form, the keyboard and USB
// steps, the test network (refused by a board without the module; joined on a simulated board
// that sees it), the list of steps and, once it ran to its end, the factory reset and power-off.
#include "connectivity/otk/otk_test.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "platform/bass/tests/bass_test_support.h"
#include "sound/volume/sound_volume.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

using namespace otk_test;
using service_test::cBoardJournal;

// The program's callback of the board (its header repeats boardctl's operation codes).
void user_clb_handler(int operation, int data);

namespace {

std::atomic<bool> g_usbDisk{false};

constexpr const char* kOtkIni = "/External Card/OTK/otk.ini";
constexpr const char* kUsbFilePlayed = "file /USB Disk/1.MP3 from 0 ms";

// Whether `items` appear in `said` in this order (others may come between).
bool inOrder(const Ids& said, const Ids& items)
{
  auto at = said.begin();
  for (const std::string& item : items) {
    at = std::find(at, said.end(), item);
    if (at == said.end()) return false;
    ++at;
  }
  return true;
}

class OtkRun : public cOtkTest {
protected:
  explicit OtkRun(short boardNumber = 320) : cOtkTest(boardNumber)
  {
    known({"WIFI_CONN_TO", "SUCCESSFULLY", "SIGNAL_LEVEL", "WIFI_MAC", "WIFI_IP", "CONNECT_ERROR", "NO_NETWORKS",
           "WIFI_OFF", "PLAY", "RECORD_START", "INTERNAL_F", "SILENCE"});
    g_usbDisk = false;
    insertTestCard();
    m_root.makeDir("/USB Disk");
    m_root.makeDir("/Internal Card/RUNTIME/RECORDS");
    m_calls.user_GetUSBDisk = [](char* buffer, int size) {
      if (!g_usbDisk) return 0;
      std::strncpy(buffer, "USB Disk", size_t(size));
      return 1;
    };
    m_calls.usb_host = [](int on) { cBoardJournal::instance().add("usb_host " + std::to_string(on)); };
    // As start-up does: the board kind comes from the hardware the board reports.
    cBoardCtl::getCachedHardware(nullptr, nullptr);
    cBoardJournal::instance().take();
  }

  // The radio's scan finds `stations` and notes the volume it ran at.
  void installScan(int stations)
  {
    OtkHooks hooks = otk_hooks().get();
    hooks.scanFmBand = [this, stations] {
      m_scanVolume = g_master_volume;
      return stations;
    };
    otk_hooks().install(hooks);
  }

  // Plugs in a USB disk with the test file.
  void plugUsbDisk()
  {
    bass_test::makeTone(host("/USB Disk/1.MP3"), 5, 22050, 1, "-b:a 32k");
    g_usbDisk = true;
  }

  // Runs the test on its own thread through the keyboard step, up to the transcript line that
  // shows the USB step.
  std::future<int> runToTheUsbStep(const std::string& usbLine)
  {
    auto result = run([] { return _TestOtk(); });
    EXPECT_TRUE(m_reader.waitForLine("Нажмите все кнопки по очереди"));
    pressTheTwelveKeys(usbLine);
    return result;
  }

  std::atomic<int> m_scanVolume{-1};
};

struct sStationsCase {
  int stations;
  Ids count;       // the number as said
  const char* form;
};

class OtkRunStations : public OtkRun, public ::testing::WithParamInterface<sStationsCase> {};

}  // namespace

TEST_P(OtkRunStations, TheScanIsReportedWithThePluralFormOfItsCount)
{
  m_root.writeFile(kOtkIni, "[common]\nsound_volume1=7\nsound_volume2=13\n");
  installScan(GetParam().stations);
  auto result = runToTheUsbStep("MSGID_USB_MEDIA_OFF ");
  // No USB disk, and the operator declines: the test ends there.
  ASSERT_TRUE(heard("CONFIRM_PLEASE"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);

  const Ids said = spoken_test::cSpokenTest::heard();
  Ids expected = {"SCAN_BAND", "ENDED"};
  expected.insert(expected.end(), GetParam().count.begin(), GetParam().count.end());
  expected.push_back(GetParam().form);
  expected.push_back("text:Нажмите все кнопки по очереди");
  ASSERT_GE(said.size(), expected.size()) << ::testing::PrintToString(said);
  EXPECT_EQ(Ids(said.begin(), said.begin() + expected.size()), expected) << ::testing::PrintToString(said);
  EXPECT_EQ(Ids(said.end() - 3, said.end()), (Ids{"USB_MEDIA_OFF", "CONFIRM_PLEASE", "CANCELLED_1"}));
  EXPECT_EQ(m_scanVolume, 7);
  EXPECT_EQ(g_master_volume, 13);
  EXPECT_EQ(cSettingsRuntime::getInstance(true)->getInt("rate_aloud", 0), 9);
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{"usb_host 1"});
}

INSTANTIATE_TEST_SUITE_P(OtkStations, OtkRunStations,
                         ::testing::Values(sStationsCase{0, {"0"}, "STATIONS_3"},
                                           sStationsCase{1, {"1_2"}, "STATIONS_1"},
                                           sStationsCase{2, {"2_2"}, "STATIONS_2"},
                                           sStationsCase{5, {"5"}, "STATIONS_3"},
                                           sStationsCase{12, {"12"}, "STATIONS_3"},
                                           sStationsCase{21, {"20", "1_2"}, "STATIONS_1"}),
                         [](const auto& info) { return "Found" + std::to_string(info.param.stations); });

TEST_F(OtkRun, WithoutTheTestNetworkTheRunEndsWithoutAReset)
{
  installScan(3);
  plugUsbDisk();
  auto result = runToTheUsbStep(kUsbFilePlayed);
  EXPECT_EQ(finished(result), 0);

  const Ids said = spoken();
  EXPECT_TRUE(inOrder(said, {"SCAN_BAND", "text", "file", "WIFI_CONN_TO"})) << ::testing::PrintToString(said);
  EXPECT_EQ(std::count(said.begin(), said.end(), "OTK_WIFI"), 0);
  EXPECT_EQ(std::count(said.begin(), said.end(), "FACTORY_RESET"), 0);
  const std::vector<std::string> board = cBoardJournal::instance().take();
  EXPECT_EQ(std::count(board.begin(), board.end(), "power_off"), 0) << ::testing::PrintToString(board);
  // With no otk.ini the card got one with the defaults, and both volumes are 24.
  EXPECT_TRUE(m_root.exists(kOtkIni));
  EXPECT_EQ(m_scanVolume, 24);
  EXPECT_EQ(g_master_volume, 24);
}

TEST_F(OtkRun, ADisabledTestDoesNothing)
{
  m_root.writeFile(kOtkIni, "[common]\notk_disabled=true\n");
  installScan(3);
  OtkTestAndFactoryReset();
  EXPECT_EQ(spoken(), Ids{});
  EXPECT_EQ(m_scanVolume, -1);
  EXPECT_EQ(cBoardJournal::instance().take(), std::vector<std::string>{});
}

namespace {

// A simulated board whose Wi-Fi module sees the test network; the bridge still reports a
// board without Bluetooth, so the list starts with the Wi-Fi step.
class OtkRunJoined : public OtkRun {
protected:
  OtkRunJoined() : OtkRun(300)
  {
    wifi_test::g_droppedCode = 0;
    iphlp_reset();
    cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
    settings->setInt("enable_wifi", 1, true);
    settings->setInt("wifi_off_after", 60, true);
    cEsp8266Model::sNetwork network;
    network.ssid = "dlink";
    network.bssid = {0x02, 0x11, 0x22, 0x33, 0x44, 0x01};
    network.rssi = -60;
    network.authMode = 3;
    network.key = "brindleho7315";
    m_sim.wifi().setNetworks({network});

    // The steps' board calls, recorded.
    m_calls.fmradio_init = [] { return 1; };
    m_calls.fmradio_config = [](int*) {};
    m_calls.fmradio_setfreq = [](unsigned short frequency) { return frequency; };
    m_calls.audio_IsPhoneJack = [] { return 0; };
    m_calls.audio_IsLineInJack = [] { return 0; };
    m_calls.audio_SelectRecord = [](int) { return 1; };
    m_calls.audio_SetPassThrough = [](int) { return 1; };
    m_calls.user_setled = [](int, int) { return 1; };
    m_calls.user_pushtime = [] { return 1; };
    m_calls.user_setalarm = [](int, int, int) { return 1; };
    m_calls.user_GetIntDisk = [](char* buffer, int size) {
      std::strncpy(buffer, "Internal Card", size_t(size));
      return 1;
    };
    m_calls.power_sleep = [] {
      cBoardJournal::instance().add("power_sleep");
      // The board's alarm wakes the device.
      user_clb_handler(_OPERATION_ALARM, 0);
      return 1;
    };

    OtkHooks hooks;
    hooks.scanFmBand = [] { return 1; };
    hooks.runInternetMode = [this] {
      m_internetVolume = g_master_volume;
      ++m_internetRuns;
      if (m_stopAfterInternet) kbd_replace_pending_key(eScanStop);
    };
    hooks.recordDefaultInput = [this](const std::string& path, bool mono) {
      {
        std::lock_guard<std::mutex> lock(m_lock);
        m_recordings.push_back(mono);
      }
      m_root.writeFile(path, m_recording);
      return 0;
    };
    otk_hooks().install(hooks);
    m_recording = bass_test::readFile(
        bass_test::makeTone(m_root.hostPath("/Internal Card/recording.mp3"), 1, 22050, 1, "-b:a 32k"));
  }

  void SetUp() override
  {
    ASSERT_TRUE(m_sim.start());
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_EQ(user_init(&wifi_test::deliverToWorker, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG), 1);
    wifiResetCancelling();
  }

  void TearDown() override { wifi_test::releaseWifiBoard(); }

  // Confirms each recording step as it asks.
  void confirmTheRecordings()
  {
    for (const char* step : {"OTK_FM_RECORD", "OTK_LINE_RECORD", "OTK_MIC_RECORD_I", "OTK_MIC_RECORD_E"}) {
      ASSERT_TRUE(heard(step));
      ASSERT_TRUE(heard("CONFIRM_PLEASE"));
      key(KBD_BIT_PLAY);
    }
  }

  std::vector<bool> recordings()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_recordings;
  }

  cBoardSimulator m_sim{320};
  cBoardLogCapture m_boardLog;
  cLogCapture m_log;
  std::string m_recording;
  std::atomic<int> m_internetVolume{-1};
  std::atomic<int> m_internetRuns{0};
  std::atomic<bool> m_stopAfterInternet{false};
  std::mutex m_lock;
  std::vector<bool> m_recordings;
};

}  // namespace

TEST_F(OtkRunJoined, TheWholeListEndsInTheFactoryResetAndPowerOff)
{
  m_root.writeFile(kOtkIni, "[common]\nsound_volume1=5\nsound_volume2=18\n");
  plugUsbDisk();
  auto result = run([] {
    OtkTestAndFactoryReset();
    return 1;
  });
  ASSERT_TRUE(m_reader.waitForLine("Нажмите все кнопки по очереди"));
  pressTheTwelveKeys(kUsbFilePlayed);
  confirmTheRecordings();
  EXPECT_EQ(finished(result), 1);

  const Ids said = spoken();
  EXPECT_TRUE(inOrder(said, {"SCAN_BAND", "ENDED", "1_2", "STATIONS_1", "text", "file", "WIFI_CONN_TO",
                             "SUCCESSFULLY", "OTK_WIFI", "OTK_FM_RECORD", "RECORD_START", "PLAY", "OTK_LINE_RECORD",
                             "PLAY", "OTK_MIC_RECORD_I", "PLAY", "OTK_MIC_RECORD_E", "PLAY", "OTK_ALARM", "DONE",
                             "FACTORY_RESET"}))
      << ::testing::PrintToString(said);
  EXPECT_EQ(std::count(said.begin(), said.end(), "OTK_BT"), 0);
  EXPECT_TRUE(m_log.contains("_TestOtk: skip OtkTestBt, Bluetooth or NFC hardware is not available"));
  EXPECT_EQ(m_internetRuns, 1);
  EXPECT_EQ(m_internetVolume, 18);
  EXPECT_EQ(recordings(), (std::vector<bool>{false, false, true, true}));
  EXPECT_FALSE(m_root.exists("/Internal Card/RUNTIME/RECORDS/REC.tmp"));
  const std::vector<std::string> board = cBoardJournal::instance().take();
  ASSERT_FALSE(board.empty());
  EXPECT_EQ(board.back(), "power_off") << ::testing::PrintToString(board);
  EXPECT_TRUE(inOrder(board, {"usb_host 1", "usb_host 0", "power_sleep", "usb_host 1", "power_off"}))
      << ::testing::PrintToString(board);
}

TEST_F(OtkRunJoined, StopAfterAStepInterruptsTheRunWithoutAReset)
{
  m_stopAfterInternet = true;
  plugUsbDisk();
  auto result = run([] {
    OtkTestAndFactoryReset();
    return 1;
  });
  ASSERT_TRUE(m_reader.waitForLine("Нажмите все кнопки по очереди"));
  pressTheTwelveKeys(kUsbFilePlayed);
  EXPECT_EQ(finished(result), 1);

  const Ids said = spoken();
  EXPECT_TRUE(inOrder(said, {"SUCCESSFULLY", "OTK_WIFI", "OTK_INTERRUPTED"})) << ::testing::PrintToString(said);
  EXPECT_EQ(said.back(), "OTK_INTERRUPTED");
  EXPECT_EQ(m_internetRuns, 1);
  EXPECT_TRUE(recordings().empty());
  const std::vector<std::string> board = cBoardJournal::instance().take();
  EXPECT_EQ(std::count(board.begin(), board.end(), "power_off"), 0) << ::testing::PrintToString(board);
}
