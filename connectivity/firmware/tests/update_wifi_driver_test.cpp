// The start-up firmware update against the simulated module: another package version is
// flashed with its warning, wait sound and outcome; the same version, a broken package or a
// failing flash leave the module as it was and the registry telling why. Its start-up form asks
// a module that ran the package at the last start beside the start, with every Wi-Fi power
// change waiting for it, and still installs what the module turns out to need.
#include "connectivity/firmware/update_wifi_driver.h"

#include "connectivity/firmware/tests/esp_package_fixture.h"
#include "connectivity/wifi_bt_if/tests/wifi_fixture.h"
#include "platform/thrledger/thrledger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace {

using spoken_test::Ids;

class UpdateWifiDriver : public wifi_test::cWifiTest {
protected:
  UpdateWifiDriver()
  {
    known({"SYS_UPDATE_WIFI", "SYS_DOWNGRADE_WIFI", "ESP8266_UPDATE_VERSION", "CURRENT_VERSION", "SYS_DONT_SWITCH_OFF",
           "DONE"});
  }

  // The message ids heard, numbers and pauses left out.
  Ids messagesHeard()
  {
    Ids ids;
    for (const std::string& item : heard()) {
      if (item == "SILENCE" || item.rfind("text:", 0) == 0 || item.rfind("signal", 0) == 0) continue;
      if (std::all_of(item.begin(), item.end(), [](char c) { return (c >= 'A' && c <= 'Z') || c == '_' || (c >= '0' && c <= '9'); }))
        ids.push_back(item);
    }
    return ids;
  }

  cEsp8266Model& module() { return m_board.wifi(); }
};

// 1234 is said as "1000_1 200 30 4", 1000 as "1000_1", 2000 as "2_2 1000_2".
const Ids kUpdated = {"SYS_UPDATE_WIFI", "ESP8266_UPDATE_VERSION", "1000_1", "200", "30", "4",
                      "CURRENT_VERSION", "1000_1", "SYS_DONT_SWITCH_OFF", "DONE"};

}  // namespace

TEST_F(UpdateWifiDriver, AnotherPackageVersionIsFlashed)
{
  esp_test::writePackage(m_root, 1234);
  module().setFirmwareVersion(1000);
  update_wifi_driver();

  EXPECT_EQ(messagesHeard(), kUpdated);
  EXPECT_EQ(module().flashRuns(), 1u);
  EXPECT_EQ(module().flashSuccesses(), 1u);
  EXPECT_EQ(module().firmwareVersion(), 1234u);
  EXPECT_FALSE(module().powered());
  EXPECT_EQ(wifiWorkerState(), eWifiPowerOff);
  EXPECT_EQ(esp_test::dword(L"FlashState"), std::optional<DWORD>(2));
  EXPECT_EQ(esp_test::dword(L"ForceUpdate"), std::optional<DWORD>(0));
  EXPECT_EQ(esp_test::dword(L"TargetVersion"), std::optional<DWORD>(1234));
  EXPECT_EQ(esp_test::dword(L"AutoUpdate"), std::optional<DWORD>(1));
  EXPECT_EQ(esp_test::text(L"FlashError"), std::optional<std::wstring>(L""));
  EXPECT_EQ(esp_test::text(L"Boot"), std::optional<std::wstring>(L"\\Internal Card\\ESP8266\\boot_v1.6.bin"));
  const std::string bootSum = esp_test::md5Hex(esp_test::kImages[0].bytes);
  EXPECT_EQ(esp_test::text(L"BootMd5"), std::optional<std::wstring>(std::wstring(bootSum.begin(), bootSum.end())));
  EXPECT_TRUE(m_log.contains("update_wifi_driver-: update needed: forceRenew=1, prev. chip version 1000, next version 1234"));
  EXPECT_TRUE(m_log.contains("update_wifi_driver: flash success confirmed, chip CurrentVersion=1234"));

  // The check is logged before anything is flashed.
  EXPECT_TRUE(m_log.contains("wifi_fw_update before: manifestPath=\\Internal Card\\ESP8266\\fw-manifest.txt manifestValid=1 filesValid=1 updateRequired=1"));
  // The beeping wait sound is started before the module is powered for programming.
  const auto lines = m_log.lines();
  const auto find = [&lines](const std::string& text) {
    return std::find_if(lines.begin(), lines.end(), [&text](const auto& line) { return line.text.find(text) != std::string::npos; });
  };
  const auto beep = find("long_op_beep.mp3");
  const auto powerOn = find("update_wifi_driver: wifi power on starts flashing");
  ASSERT_NE(beep, lines.end());
  ASSERT_NE(powerOn, lines.end());
  EXPECT_LT(beep, powerOn);
}

TEST_F(UpdateWifiDriver, ADowngradeIsAnnouncedAsOne)
{
  esp_test::writePackage(m_root, 1234);
  module().setFirmwareVersion(2000);
  update_wifi_driver();
  EXPECT_EQ(messagesHeard(),
            (Ids{"SYS_DOWNGRADE_WIFI", "ESP8266_UPDATE_VERSION", "1000_1", "200", "30", "4", "CURRENT_VERSION", "2_2",
                 "1000_2", "SYS_DONT_SWITCH_OFF", "DONE"}));
  EXPECT_EQ(module().firmwareVersion(), 1234u);
  EXPECT_EQ(esp_test::dword(L"FlashState"), std::optional<DWORD>(2));
}

TEST_F(UpdateWifiDriver, TheSameVersionFlashesNothing)
{
  esp_test::writePackage(m_root, 1234);
  // Whatever the registry says, the module's own answer decides.
  esp_test::setDword(L"ForceUpdate", 1);
  esp_test::setDword(L"FlashState", 3);
  update_wifi_driver();
  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(module().flashRuns(), 0u);
  EXPECT_FALSE(module().powered());
  EXPECT_TRUE(m_log.contains("update_wifi_driver-: update not needed, chip firmware version 1234"));
  EXPECT_EQ(esp_test::dword(L"CurrentVersion"), std::optional<DWORD>(1234));
}

TEST_F(UpdateWifiDriver, AnImageWithAWrongSumIsNamedAndNothingIsFlashed)
{
  esp_test::writePackage(m_root, 1234);
  m_root.writeFile("/Internal Card/ESP8266/esp_init_data_default.bin", std::string(128, '\x08'));
  module().setFirmwareVersion(1000);
  update_wifi_driver();
  EXPECT_EQ(heard(), (Ids{"text:В обновлении файл е эс пэ инит дата дефаулт точка бин неисправный."}));
  EXPECT_EQ(module().flashRuns(), 0u);
  EXPECT_EQ(module().firmwareVersion(), 1000u);
  EXPECT_NE(esp_test::dword(L"ForceUpdate"), std::optional<DWORD>(1));
  EXPECT_TRUE(m_log.contains("update_wifi_driver-: could not get ESP8266 firmware update info: firmware file check failed"));
}

TEST_F(UpdateWifiDriver, AFailedFlashIsRecordedAndSaid)
{
  esp_test::writePackage(m_root, 1234);
  module().setFirmwareVersion(1000);
  module().setFault(cEsp8266Model::eFaultFlash, true);
  update_wifi_driver();
  const Ids heardIds = messagesHeard();
  ASSERT_FALSE(heardIds.empty());
  EXPECT_EQ(heardIds.front(), "SYS_UPDATE_WIFI");
  EXPECT_EQ(heardIds.back(), "ERROR");
  EXPECT_EQ(module().flashRuns(), 1u);
  EXPECT_EQ(module().flashSuccesses(), 0u);
  EXPECT_FALSE(module().powered());
  // The driver's own record of the failure stays.
  EXPECT_EQ(esp_test::dword(L"FlashState"), std::optional<DWORD>(3));
  EXPECT_EQ(esp_test::text(L"FlashError"), std::optional<std::wstring>(L"flash write failed"));
  EXPECT_EQ(esp_test::dword(L"ForceUpdate"), std::optional<DWORD>(1));
  EXPECT_EQ(esp_test::dword(L"TargetVersion"), std::optional<DWORD>(1234));
  EXPECT_TRUE(m_log.contains("update_wifi_driver: flash was not successful: statusOk=1 state=3"));
}

TEST_F(UpdateWifiDriver, AModuleThatNeverComesUpForProgrammingEndsTheWaitAtItsBound)
{
  // The flash wait's two minutes, and the live reads' power-on waits, pass quicker.
  clock_set_time_scale(200);
  esp_test::writePackage(m_root, 1234);
  module().setFault(cEsp8266Model::eFaultNeverAppears, true);
  update_wifi_driver();
  const Ids heardIds = messagesHeard();
  ASSERT_FALSE(heardIds.empty());
  EXPECT_EQ(heardIds.front(), "SYS_UPDATE_WIFI");
  EXPECT_EQ(heardIds.back(), "ERROR");
  EXPECT_EQ(module().flashRuns(), 0u);
  EXPECT_EQ(esp_test::dword(L"FlashState"), std::optional<DWORD>(3));
  EXPECT_EQ(esp_test::text(L"FlashError"), std::optional<std::wstring>(L"wait flash done failed"));
  EXPECT_TRUE(m_log.contains("EspWaitFlashDone: CreateFile(ESP2:) failed: "));
  EXPECT_TRUE(m_log.contains("update_wifi_driver: flash was not successful: statusOk=0"));
  EXPECT_FALSE(module().powered());
}

TEST_F(UpdateWifiDriver, TheDeviceImagesPackageFlashesNothingOnAPlainStart)
{
  const char* build = std::getenv("VOCAMOR_TEST_BINARY_DIR");
  const std::string image = std::string(build ? build : "") + "/image/Internal Card/ESP8266";
  if (build == nullptr || !std::filesystem::exists(image + "/fw-manifest.txt")) {
    GTEST_SKIP() << "the device image is not built (target esp8266_package)";
  }
  std::filesystem::copy(image, m_root.hostPath("/Internal Card/ESP8266"));
  update_wifi_driver();
  EXPECT_EQ(module().flashRuns(), 0u);
  EXPECT_TRUE(heard().empty());
  EXPECT_TRUE(m_log.contains("wifi_fw_update before: manifestPath=\\Internal Card\\ESP8266\\fw-manifest.txt manifestValid=1 filesValid=1 updateRequired=0"));
  EXPECT_TRUE(m_log.contains("update_wifi_driver-: update not needed, chip firmware version " +
                             std::to_string(module().firmwareVersion())));
}

namespace {

// The start-up form: a module that ran the package at the last start, or one never asked yet,
// is asked beside the start, and every Wi-Fi power change waits for that; what the module turns
// out to need is still installed, at the first Wi-Fi use or in standby; a module known to run
// another version is updated before the start goes on, as always.
class UpdateWifiDriverBegin : public UpdateWifiDriver {
protected:
  void TearDown() override
  {
    // Nothing of the start-up update may outlive a test.
    update_wifi_driver_finish();
    UpdateWifiDriver::TearDown();
  }

  // The start-up update of a module that runs 1000 beside package 1234: the start goes on in
  // silence, and the first power-on waits for the flash.
  void expectAskedBesideAndFlashedBeforeThePowerOn()
  {
    update_wifi_driver_begin();
    EXPECT_TRUE(heard().empty());

    ASSERT_TRUE(wifiModulePowerOn());
    EXPECT_EQ(messagesHeard(), kUpdated);
    EXPECT_EQ(module().flashSuccesses(), 1u);
    EXPECT_EQ(module().firmwareVersion(), 1234u);
    // The power-on asked for came after the flash, which ends with the module off.
    EXPECT_TRUE(module().powered());
    EXPECT_LT(*logIndex("update_wifi_driver: wifi power off after flashing"),
              *logIndex("wifiModulePowerOn: calling wifi_PowerOn"));
  }

  // The index of the first log line containing `text`; none when there is none.
  std::optional<size_t> logIndex(const std::string& text)
  {
    const auto lines = m_log.lines();
    const auto found = std::find_if(lines.begin(), lines.end(),
                                    [&text](const auto& line) { return line.text.find(text) != std::string::npos; });
    if (found == lines.end()) return std::nullopt;
    return static_cast<size_t>(found - lines.begin());
  }

  // The module check's registrations in the thread ledger made after `since`, earliest first;
  // and the latest registration of any thread.
  static std::vector<ThrLedgerEntry> checkWorkersInLedger(uint64_t since)
  {
    std::vector<ThrLedgerEntry> all(256);
    all.resize(ThrLedgerSnapshot(all.data(), all.size()));
    std::vector<ThrLedgerEntry> found;
    std::copy_if(all.begin(), all.end(), std::back_inserter(found), [since](const ThrLedgerEntry& entry) {
      return entry.registration > since && std::string(entry.name) == "espStartupCheck";
    });
    return found;
  }
  static uint64_t lastLedgerRegistration()
  {
    ThrLedgerEntry all[256];
    const size_t count = ThrLedgerSnapshot(all, 256);
    return count == 0 ? 0 : all[count - 1].registration;
  }
};

}  // namespace

TEST_F(UpdateWifiDriverBegin, AModuleThatRanThePackageIsAskedBesideAndAPowerOnWaitsForTheAnswer)
{
  esp_test::writePackage(m_root, 1234);
  esp_test::setDword(L"CurrentVersion", 1234);
  update_wifi_driver_begin();
  ASSERT_TRUE(wifiModulePowerOn());

  EXPECT_TRUE(heard().empty());
  EXPECT_EQ(module().flashRuns(), 0u);
  const std::optional<size_t> answer = logIndex("update_wifi_driver-: update not needed, chip firmware version 1234");
  const std::optional<size_t> powerOn = logIndex("wifiModulePowerOn: calling wifi_PowerOn");
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(powerOn.has_value());
  EXPECT_LT(*answer, *powerOn);
  EXPECT_TRUE(module().powered());
}

TEST_F(UpdateWifiDriverBegin, AModuleThatChangedSinceTheLastStartIsFlashedBeforeTheFirstPowerOn)
{
  esp_test::writePackage(m_root, 1234);
  esp_test::setDword(L"CurrentVersion", 1234);
  module().setFirmwareVersion(1000);
  ASSERT_NO_FATAL_FAILURE(expectAskedBesideAndFlashedBeforeThePowerOn());
}

TEST_F(UpdateWifiDriverBegin, StandbyInstallsAFoundUpdateWithoutAnyWifiUse)
{
  esp_test::writePackage(m_root, 1234);
  esp_test::setDword(L"CurrentVersion", 1234);
  module().setFirmwareVersion(1000);
  update_wifi_driver_begin();
  // The main cycle's idle passes poll; none of them waits for the module.
  ASSERT_TRUE(scripted_wait_until(
      [this] {
        update_wifi_driver_poll();
        return module().flashSuccesses() == 1u;
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(messagesHeard(), kUpdated);
  EXPECT_FALSE(module().powered());
}

TEST_F(UpdateWifiDriverBegin, AKnownOrPossibleUpdateIsInstalledBeforeTheStartGoesOn)
{
  const struct {
    const char* name;
    const wchar_t* value;  // what the last start left in the registry
    DWORD number;
  } rows[] = {{"the last read or flash failed", L"TargetVersion", 1234},
              {"another version was read", L"CurrentVersion", 1000}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    esp_test::writePackage(m_root, 1234);
    module().setFirmwareVersion(1000);
    esp_test::setDword(row.value, row.number);
    const size_t flashesBefore = module().flashSuccesses();
    heard();
    update_wifi_driver_begin();
    // Everything is said and done when the start goes on.
    EXPECT_EQ(messagesHeard(), kUpdated);
    EXPECT_EQ(module().flashSuccesses(), flashesBefore + 1);
    EXPECT_EQ(module().firmwareVersion(), 1234u);
  }
}

TEST_F(UpdateWifiDriverBegin, AFirstStartAsksBesideTheStartAndFlashesAnOutdatedModuleBeforeItsFirstPowerOn)
{
  // No start has asked the module yet.
  esp_test::writePackage(m_root, 1234);
  module().setFirmwareVersion(1000);
  ASSERT_NO_FATAL_FAILURE(expectAskedBesideAndFlashedBeforeThePowerOn());
  EXPECT_EQ(esp_test::dword(L"CurrentVersion"), std::optional<DWORD>(1234));
}

TEST_F(UpdateWifiDriverBegin, TheEndOfTheProgramJoinsTheCheckAndLeavesAFoundUpdateUnflashed)
{
  esp_test::writePackage(m_root, 1234);
  esp_test::setDword(L"CurrentVersion", 1234);
  module().setFirmwareVersion(1000);
  update_wifi_driver_begin();
  // Right away, while the module is still powering up for the question.
  EXPECT_TRUE(update_wifi_driver_join());
  EXPECT_EQ(module().flashRuns(), 0u);
  EXPECT_TRUE(heard().empty());
  EXPECT_FALSE(module().powered());
  EXPECT_EQ(esp_test::dword(L"CurrentVersion"), std::optional<DWORD>(1000));
}

TEST_F(UpdateWifiDriverBegin, TheCheckBesideTheStartIsInTheThreadLedgerAndEndedOnceJoined)
{
  const struct {
    const char* name;
    std::optional<DWORD> lastRead;  // "CurrentVersion" as the last start left it
    size_t workers;                 // check workers the start runs
  } rows[] = {{"never asked: a first start", std::nullopt, 1},
              {"the package the module ran", 1234, 1},
              {"another version, checked in line", 1000, 0}};
  // The module runs the package, so neither start leaves an update behind.
  module().setFirmwareVersion(1234);
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    esp_test::writePackage(m_root, 1234);
    if (row.lastRead) esp_test::setDword(L"CurrentVersion", *row.lastRead);
    const uint64_t before = lastLedgerRegistration();
    update_wifi_driver_begin();
    update_wifi_driver_join();
    const std::vector<ThrLedgerEntry> workers = checkWorkersInLedger(before);
    ASSERT_EQ(workers.size(), row.workers);
    if (workers.empty()) continue;
    EXPECT_STREQ(workers[0].source, ".\\firmware\\update_wifi_driver");
    // Joined; the kernel drops an ended thread's entry shortly after.
    EXPECT_TRUE(scripted_wait_until([before] { return !checkWorkersInLedger(before).at(0).alive; },
                                    std::chrono::seconds(10)));
  }
}
