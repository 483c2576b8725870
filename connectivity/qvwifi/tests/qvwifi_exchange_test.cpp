// wifi.ini import and export on a simulated board: what is stored, what the worker gets,
// what is said, the file's encodings, and the file an export writes.
#include "connectivity/qvwifi/qvwifi.h"

#include "connectivity/qvwifi/tests/bssid_hook.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "connectivity/wifi_bt_if/wifi_preferred_store.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

using namespace wifi_test;

namespace {

// Gives each case a card folder, raw access to wifi.ini, and sorted views of the stored networks
// and of the worker's list, so that one import can be checked at both ends.
class cWifiIniExchangeTest : public cWifiTest {
protected:
  cWifiIniExchangeTest()
  {
    // The message ids these cases expect to hear; the case for the unwritable file adds ERROR
    // itself.
    known({"FOUND_F1", "FOUND_F2", "FOUND_F3", "NET1", "NET2", "NET3", "DONE", "WIFI_CHECK_PASS",
           "WIFI_CHECK_SSID", "NO_EXTERNAL_CARD", "NO_WIFI_INI", "1_1", "1_2", "2_1", "2_2", "3", "4", "5", "0"});
  }

  void card() { m_root.makeDir("/External Card"); }

  // Written in binary, so line ends and non-UTF-8 bytes reach the importer unchanged. The
  // temporary stream closes at the end of the statement, which makes the file complete before the
  // import.
  void writeIni(const std::string& bytes)
  {
    card();
    std::ofstream(m_root.hostPath("/External Card/wifi.ini"), std::ios::binary) << bytes;
  }

  // A missing file reads as an empty string, so a check for text that must be present fails
  // instead of passing unseen.
  std::string readIni()
  {
    std::ifstream file(m_root.hostPath("/External Card/wifi.ini"), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  // Sorted by SSID, so the cases can index the result whatever order the store returns.
  std::vector<PrefferedNet> stored()
  {
    std::vector<PrefferedNet> nets;
    EXPECT_TRUE(settings().readPrefferedNets(nets));
    std::sort(nets.begin(), nets.end(), [](const auto& a, const auto& b) { return a.ssid < b.ssid; });
    return nets;
  }

  static std::vector<std::string> workerSsids()
  {
    // The worker's list is shared, so it is read under the global Wi-Fi lock.
    std::lock_guard<std::recursive_mutex> lock(g_wifiGlobalLock);
    std::vector<std::string> ssids;
    for (const WifiNetConfig& config : wifiPreferredList()) ssids.push_back(wifiSsidText(config.ssid, config.ssidLength));
    return ssids;
  }

  // Whether `part` appears in `all` in order, each item right after the one before.
  static bool runOf(const Ids& all, const Ids& part)
  {
    // For all = {A, B, C}, the part {B, C} is found but {A, C} is not.
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
  }

  static std::string utf16le(const std::u16string& text)
  {
    // The signature FF FE, then each unit with its low byte first: U+0414 becomes 14 04.
    std::string bytes = "\xFF\xFE";
    for (char16_t c : text) {
      bytes += static_cast<char>(c & 0xff);
      bytes += static_cast<char>(c >> 8);
    }
    return bytes;
  }

  // As a member it is installed after the base fixture is built and removed before that is torn
  // down.
  cBssidParserInstalled m_bssidParser;
};

// Five sections are counted but two are stored. The section ending in x is left out, the
// 65-character key and the 33-character SSID are refused with their messages, and 7 and 10 are
// taken.
TEST_F(cWifiIniExchangeTest, ImportStoresTakenSectionsAndCountsEverySection)
{
  writeIni("[WIFI_NETWORK_x]\r\nssid=Ignored\r\n"
           "[WIFI_NETWORK_7]\r\nssid=Seven\r\nkey=seven-key\r\nsecurity=wpa2-psk\r\nencryption=AES\r\n"
           "[WIFI_NETWORK_2]\r\nssid=LongKey\r\nkey=" + std::string(65, 'k') + "\r\n"
           "[WIFI_NETWORK_3]\r\nssid=" + std::string(33, 's') + "\r\n"
           "[WIFI_NETWORK_10]\r\nssid=Bound\r\nbssid_need=1\r\n");
  wifiImportIni();
  const Ids said = spoken();
  EXPECT_TRUE(runOf(said, {"WIFI_CHECK_PASS", "WIFI_CHECK_SSID"}));
  // The count covers refused sections too, and 5 takes the third word form.
  EXPECT_TRUE(runOf(said, {"FOUND_F3", "5", "NET3", "DONE"})) << ::testing::PrintToString(said);

  const std::vector<PrefferedNet> nets = stored();
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0].ssid, "Bound");
  // The file names no access point: the store warns and keeps the zero BSSID unbound.
  EXPECT_EQ(nets[0].mac_address, "00:00:00:00:00:00");
  EXPECT_EQ(nets[0].bssid_needed, 0);
  EXPECT_TRUE(m_log.contains("zero mac address with bssid_need set!"));
  EXPECT_EQ(nets[1].ssid, "Seven");
  EXPECT_EQ(nets[1].key, "seven-key");
  // The text wpa2-psk is stored as 6 and AES, in capitals, as 3.
  EXPECT_EQ(nets[1].security, 6);
  EXPECT_EQ(nets[1].encrypt, 3);
  EXPECT_EQ(workerSsids(), (std::vector<std::string>{"Bound", "Seven"}));
  // The key must reach the store but not the log.
  EXPECT_FALSE(m_log.contains("seven-key"));
}

TEST_F(cWifiIniExchangeTest, ImportReadsEveryEncodingBySignature)
{
  const std::string cyrillicUtf8 = "\xd0\x94\xd0\xbe\xd0\xbc";  // "Дом"
  // The same name and key in four encodings, all expected back as UTF-8. The last case has no
  // signature and is not valid UTF-8, since the byte C4 would need a continuation byte after it
  // and EE is none.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"UTF-16LE", utf16le(u"[WIFI_NETWORK_0]\r\nssid=\u0414\u043e\u043c\r\nkey=\u043a\u043b\u044e\u0447\r\nsecurity=wpa2\r\n")},
      {"UTF-8 with signature", "\xEF\xBB\xBF[WIFI_NETWORK_0]\nssid=" + cyrillicUtf8 + "\nkey=\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87\nsecurity=wpa2\n"},
      {"UTF-8 without signature", "[WIFI_NETWORK_0]\nssid=" + cyrillicUtf8 + "\nkey=\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87\nsecurity=wpa2\n"},
      {"Windows-1251", "[WIFI_NETWORK_0]\nssid=\xc4\xee\xec\nkey=\xea\xeb\xfe\xf7\nsecurity=wpa2\n"},
  };
  for (const auto& c : cases) {
    // Emptied each round, so the single network found below comes from this encoding and not from
    // the one before.
    settings().cleanPrefferedNets();
    writeIni(c.bytes);
    wifiImportIni();
    const std::vector<PrefferedNet> nets = stored();
    ASSERT_EQ(nets.size(), 1u) << c.name;
    EXPECT_EQ(nets[0].ssid, cyrillicUtf8) << c.name;
    EXPECT_EQ(nets[0].key, "\xd0\xba\xd0\xbb\xd1\x8e\xd1\x87") << c.name;
    // Plain wpa2 is stored as 5, unlike wpa2-psk, which gives 6.
    EXPECT_EQ(nets[0].security, 5) << c.name;
    EXPECT_TRUE(runOf(spoken(), {"FOUND_F1", "1_2", "NET1", "DONE"})) << c.name;
  }
}

TEST_F(cWifiIniExchangeTest, ImportWithoutValidNetworksEmptiesTheWorkersList)
{
  homeNetwork();
  // Shows that the worker had a network beforehand; otherwise the empty list after the import
  // would prove nothing.
  ASSERT_EQ(workerSsids(), (std::vector<std::string>{"Home"}));
  // The only section has a 40-character SSID, so it is counted but not taken.
  writeIni("[WIFI_NETWORK_0]\nssid=" + std::string(40, 'x') + "\n");
  wifiImportIni();
  EXPECT_TRUE(workerSsids().empty());
  EXPECT_EQ(wifiWorkerState(), eWifiScanning);
  EXPECT_TRUE(runOf(spoken(), {"FOUND_F1", "1_2", "NET1", "DONE"}));
}

TEST_F(cWifiIniExchangeTest, MissingCardOrFileEndsWithItsMessage)
{
  // Succeeds whether or not the fixture made the folder.
  std::filesystem::remove_all(m_root.hostPath("/External Card"));
  wifiImportIni();
  EXPECT_EQ(spoken(), (Ids{"NO_EXTERNAL_CARD"}));
  wifiExportIni();
  // The exact match shows that spoken() returns only what was said since the previous call.
  EXPECT_EQ(spoken(), (Ids{"NO_EXTERNAL_CARD"}));
  // The folder is back but holds no wifi.ini, so the import gets past the card check and stops at
  // the file.
  card();
  wifiImportIni();
  EXPECT_EQ(spoken(), (Ids{"NO_WIFI_INI"}));
}

TEST_F(cWifiIniExchangeTest, ExportOfAnEmptyTableWritesTheExample)
{
  card();
  wifiExportIni();
  EXPECT_EQ(spoken(), (Ids{"DONE"}));
  const std::string text = readIni();
  // Searching backwards from position 0 can match only at the start, so this checks that the file
  // begins with the UTF-8 signature.
  ASSERT_EQ(text.rfind("\xEF\xBB\xBF", 0), 0u);
  EXPECT_NE(text.find("[WIFI_NETWORK_0]"), std::string::npos);
  EXPECT_NE(text.find("key = MY_PASSWORD"), std::string::npos);
  EXPECT_NE(text.find("ssid = MY_WIFI"), std::string::npos);
  // The example is a single section, numbered 0.
  EXPECT_EQ(text.find("WIFI_NETWORK_1"), std::string::npos);
}

TEST_F(cWifiIniExchangeTest, ExportLeavesOutTheKeyOfOpenNetworksAndReadsBack)
{
  card();
  PrefferedNet open;
  open.ssid = "Cafe";
  open.security = 0;
  open.encrypt = 0;
  PrefferedNet home;
  home.ssid = "Home";
  home.security = 6;
  home.encrypt = 3;
  home.key = "secret123";
  ASSERT_TRUE(settings().addPrefferedNet(open, true));
  ASSERT_TRUE(settings().addPrefferedNet(home, true));
  wifiExportIni();
  EXPECT_EQ(spoken(), (Ids{"DONE"}));
  const std::string text = readIni();
  EXPECT_NE(text.find("key = secret123"), std::string::npos);
  // One bracket for each section heading, so both networks were written.
  EXPECT_EQ(std::count(text.begin(), text.end(), '['), 2);
  // The open network must have no key line at all, not an empty one.
  EXPECT_EQ(text.find("key = \n"), std::string::npos);

  // With the table emptied, what is read back can come only from the exported file.
  settings().cleanPrefferedNets();
  wifiImportIni();
  const std::vector<PrefferedNet> nets = stored();
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0].ssid, "Cafe");
  // The missing key line reads back as an empty key.
  EXPECT_EQ(nets[0].key, "");
  EXPECT_EQ(nets[1].key, "secret123");
}

TEST_F(cWifiIniExchangeTest, ExportToAnUnwritableFileIsAnError)
{
  card();
  // Opening a path for writing fails when a directory has that name, which gives a write error
  // with the card present.
  m_root.makeDir("/External Card/wifi.ini");  // a folder where the file should go
  known({"ERROR"});
  wifiExportIni();
  EXPECT_EQ(spoken(), (Ids{"ERROR"}));
}

}  // namespace
