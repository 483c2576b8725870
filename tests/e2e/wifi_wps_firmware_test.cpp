// The Wi-Fi module's firmware at start-up and the WPS join, through the real program: a package
// of another version than the module was last known to run is flashed with its warning and
// outcome before the start goes on, a broken one is named and flashes nothing, a failed flash
// is kept in the registry and flashed again at the next start, a module changed since the last
// start or never asked before is flashed in standby; WPS joins the network the router hands
// over and stores it, retrying once after an empty answer.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

// The simulated module's own version, which the device image's package carries too.
constexpr unsigned kModuleVersion = 1234;
constexpr const char kManifest[] = "/Internal Card/ESP8266/fw-manifest.txt";
constexpr const char kFirmwareSection[] = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\VOCAMOR\\ESP8266\\Firmware]";

// Gives the device image's package another version; its images stay as they are.
void setPackageVersion(cVocamorProcess& vocamor, unsigned version)
{
  const std::string manifest = vocamor.root.readFile(kManifest);
  const std::string changed =
      std::regex_replace(manifest, std::regex("^version=\\d+$", std::regex::multiline), "version=" + std::to_string(version));
  ASSERT_NE(changed, manifest);
  vocamor.root.writeFile(kManifest, changed);
}

// A value of the firmware key as the registry file keeps it ("dword:00000002", "sz:\"...\"");
// none when the key or the value is missing.
std::optional<std::string> firmwareValue(const cVocamorProcess& vocamor, const std::string& name)
{
  std::istringstream file(vocamor.root.readFile("/Windows/registry.ini"));
  bool inSection = false;
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line.front() == '[') {
      inSection = line == kFirmwareSection;
      continue;
    }
    if (!inSection) continue;
    const size_t equals = line.find('=');
    if (equals == std::string::npos) continue;
    const auto trimmed = [](std::string text) {
      text.erase(0, text.find_first_not_of(' '));
      text.erase(text.find_last_not_of(' ') + 1);
      return text;
    };
    if (trimmed(line.substr(0, equals)) == name) return trimmed(line.substr(equals + 1));
  }
  return std::nullopt;
}

std::string dword(unsigned value)
{
  char text[32];
  std::snprintf(text, sizeof text, "dword:%08x", value);
  return text;
}

// The registry as a start that read the module's version `version` leaves it.
void setLastReadVersion(cVocamorProcess& vocamor, unsigned version)
{
  vocamor.root.writeFile("/Windows/registry.ini",
                         std::string(kFirmwareSection) + "\nCurrentVersion = " + dword(version) + "\n");
}

// One word of the module's status line ("version=1300").
std::string statusWord(cVocamorProcess& vocamor, const std::string& name)
{
  const std::string status = vocamor.control.command("wifi status");
  const size_t at = status.find(" " + name + "=");
  if (at == std::string::npos) return {};
  const size_t from = at + name.size() + 2;
  return status.substr(from, status.find(' ', from) - from);
}

// Hears the announcement of a flash from `current` to `next`, from its first message (lines
// before it passed over) up to the outcome.
::testing::AssertionResult announced(cVocamorProcess& vocamor, const char* first, const tSpoken& next,
                                     const tSpoken& current)
{
  if (vocamor.spoken(first).empty()) return ::testing::AssertionFailure() << first << " not heard";
  tSpoken items = {"MSGID_ESP8266_UPDATE_VERSION"};
  items.insert(items.end(), next.begin(), next.end());
  items.push_back("MSGID_CURRENT_VERSION");
  items.insert(items.end(), current.begin(), current.end());
  items.push_back("MSGID_SYS_DONT_SWITCH_OFF");
  return vocamor.speaks(items);
}

// Ends the program the way a user restarts it.
void restartByKeys(cVocamorProcess& vocamor)
{
  ASSERT_EQ(vocamor.control.command("press stop"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_EQ(vocamor.control.command("press function+play"), "OK");
  ASSERT_EQ(vocamor.waitExit(), 2);
}

// How often the text occurs in the log.
size_t countIn(const std::string& log, const std::string& text)
{
  size_t count = 0;
  for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + text.size())) ++count;
  return count;
}

// From standby to the WPS item of the network settings, confirmed: the module is asked for WPS.
void startWps(cVocamorProcess& vocamor)
{
  // JoystickDown from the first item goes round to the last items.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "right", {"MSGID_NETWORK_CFGS", "MSGID_ROUTER_STATE"}));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "down", {"MSGID_WIFI_TIME_BEFORE_DISCONNECT"}));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "down", {"MSGID_WPS_CONNECT"}));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "play", {"MSGID_WPS_WARNING", "MSGID_WILLBE", "MSGID_WPS_CONNECT"}));
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "play", {"MSGID_WPS_PRESS_ON_ROUTER"}));
}

constexpr const char kBssid[] = "02:11:22:33:44:55";

// Whether the query on books2.db gives `expected` within the bound (host time).
::testing::AssertionResult queryGives(cVocamorProcess& vocamor, const std::string& sql, const std::string& expected,
                                      std::chrono::milliseconds bound = std::chrono::seconds(20))
{
  const auto deadline = std::chrono::steady_clock::now() + bound;
  std::optional<std::string> got;
  for (;;) {
    got = vocamor.query(sql);
    if (got == expected) return ::testing::AssertionSuccess();
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return ::testing::AssertionFailure() << "\"" << sql << "\" gave \"" << got.value_or("(failed)") << "\"";
}

}  // namespace

TEST(WifiFirmware, AnotherPackageVersionIsFlashedAtStartAndAnnouncedAsUpgradeOrDowngrade)
{
  const struct {
    const char* name;
    unsigned package;
    const char* first;
    tSpoken next;  // the package's version as said
  } rows[] = {
      {"upgrade", 1300, "MSGID_SYS_UPDATE_WIFI", {"MSGID_1000_1", "MSGID_300"}},
      {"downgrade", 1000, "MSGID_SYS_DOWNGRADE_WIFI", {"MSGID_1000_1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cVocamorProcess vocamor;
    vocamor.setTimeScale(40);
    ASSERT_NO_FATAL_FAILURE(setPackageVersion(vocamor, row.package));
    setLastReadVersion(vocamor, kModuleVersion);
    ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
    ASSERT_TRUE(vocamor.start());

    // 1234 is said as "one thousand", "two hundred", "thirty", "four".
    ASSERT_TRUE(announced(vocamor, row.first, row.next, {"MSGID_1000_1", "MSGID_200", "MSGID_30", "MSGID_4"}));
    ASSERT_TRUE(vocamor.speaks({"MSGID_DONE"}, std::chrono::seconds(30)));
    ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));

    EXPECT_EQ(statusWord(vocamor, "version"), std::to_string(row.package));
    EXPECT_EQ(statusWord(vocamor, "flashes"), "1/1");
    // Flashing ends with the module off.
    EXPECT_EQ(statusWord(vocamor, "power"), "off");
    EXPECT_EQ(firmwareValue(vocamor, "FlashState"), dword(2));
    EXPECT_EQ(firmwareValue(vocamor, "FlashError"), "sz:\"\"");
    EXPECT_EQ(firmwareValue(vocamor, "ForceUpdate"), dword(0));
    EXPECT_EQ(firmwareValue(vocamor, "TargetVersion"), dword(row.package));
    EXPECT_EQ(firmwareValue(vocamor, "CurrentVersion"), dword(row.package));
  }
}

TEST(WifiFirmware, ThePackageOfTheModulesOwnVersionFlashesNothing)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(40);
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  // The ready prompt is the first thing said: no update was announced.
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  // A first start asks the module beside the start; the program's end waits for the answer,
  // and the log is complete once the program ended.
  ASSERT_NO_FATAL_FAILURE(restartByKeys(vocamor));
  // Nothing was configured for the driver; the live version read left its cache.
  EXPECT_EQ(firmwareValue(vocamor, "TargetVersion"), std::nullopt);
  EXPECT_NE(firmwareValue(vocamor, "ForceUpdate"), dword(1));
  EXPECT_EQ(firmwareValue(vocamor, "CurrentVersion"), dword(kModuleVersion));
  EXPECT_NE(vocamor.logText().find("update_wifi_driver-: update not needed, chip firmware version 1234"),
            std::string::npos);
}

TEST(WifiFirmware, AnImageWithAWrongSumIsNamedAndNothingIsFlashed)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(40);
  // A package that would be flashed, were its user image sound.
  ASSERT_NO_FATAL_FAILURE(setPackageVersion(vocamor, 1300));
  vocamor.root.writeFile("/Internal Card/ESP8266/user1.4096.new.4.bin", "not the image the manifest names\n");
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(vocamor.start());

  ASSERT_TRUE(vocamor.speaks({"text В обновлении файл юзер 1 точка 4096 точка нью точка 4 точка бин неисправный.",
                              "MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  EXPECT_EQ(statusWord(vocamor, "flashes"), "0/0");
  EXPECT_EQ(statusWord(vocamor, "version"), std::to_string(kModuleVersion));
  // Nothing was configured for the driver.
  EXPECT_EQ(firmwareValue(vocamor, "TargetVersion"), std::nullopt);
  EXPECT_NE(firmwareValue(vocamor, "ForceUpdate"), dword(1));
  ASSERT_NO_FATAL_FAILURE(restartByKeys(vocamor));
  EXPECT_NE(vocamor.logText().find("could not get ESP8266 firmware update info: firmware file check failed"),
            std::string::npos);
}

TEST(WifiFirmware, AFailedFlashIsKeptInTheRegistryAndFlashedAgainAtTheNextStart)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(20);
  ASSERT_NO_FATAL_FAILURE(setPackageVersion(vocamor, 1300));
  setLastReadVersion(vocamor, kModuleVersion);
  ASSERT_TRUE(vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(vocamor.start());
  // The module fails its programming; no run may have ended before the fault was in place.
  ASSERT_EQ(vocamor.control.command("wifi fault flash on"), "OK");
  ASSERT_EQ(statusWord(vocamor, "flashes"), "0/0") << "the start-up flashed before the fault was scripted";

  const tSpoken current = {"MSGID_1000_1", "MSGID_200", "MSGID_30", "MSGID_4"};
  ASSERT_TRUE(announced(vocamor, "MSGID_SYS_UPDATE_WIFI", {"MSGID_1000_1", "MSGID_300"}, current));
  ASSERT_TRUE(vocamor.speaks({"MSGID_ERROR"}, std::chrono::seconds(30)));
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  EXPECT_EQ(statusWord(vocamor, "flashes"), "0/1");
  EXPECT_EQ(statusWord(vocamor, "version"), std::to_string(kModuleVersion));
  EXPECT_EQ(statusWord(vocamor, "power"), "off");
  // The driver's own record of the failure stays; the update is still forced.
  EXPECT_EQ(firmwareValue(vocamor, "FlashState"), dword(3));
  EXPECT_EQ(firmwareValue(vocamor, "FlashError"), "sz:\"flash write failed\"");
  EXPECT_EQ(firmwareValue(vocamor, "ForceUpdate"), dword(1));
  EXPECT_EQ(firmwareValue(vocamor, "TargetVersion"), dword(1300));
  ASSERT_NO_FATAL_FAILURE(restartByKeys(vocamor));

  // A sound module (the fault lived in the ended process) takes the package this time. The
  // first run's leave-taking lies before the second run's lines.
  ASSERT_TRUE(vocamor.start());
  ASSERT_TRUE(announced(vocamor, "MSGID_SYS_UPDATE_WIFI", {"MSGID_1000_1", "MSGID_300"}, current));
  ASSERT_TRUE(vocamor.speaks({"MSGID_DONE"}, std::chrono::seconds(30)));
  ASSERT_TRUE(vocamor.speaks({"MSGID_SIVRA_READY", "MSGID_MODE_BOOKS"}));
  EXPECT_EQ(statusWord(vocamor, "flashes"), "1/1");
  EXPECT_EQ(firmwareValue(vocamor, "FlashState"), dword(2));
  EXPECT_EQ(firmwareValue(vocamor, "FlashError"), "sz:\"\"");
  EXPECT_EQ(firmwareValue(vocamor, "ForceUpdate"), dword(0));
}

TEST(WifiFirmware, AModuleChangedSinceTheLastStartOrNeverAskedIsFlashedInStandbyAfterTheReadyPrompt)
{
  const struct {
    const char* name;
    std::optional<unsigned> lastRead;  // the version the last start read from the module
  } rows[] = {
      // As if the module had run package 1300 at the last start and been changed since.
      {"changed since the last start", 1300},
      {"a first start", std::nullopt},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cVocamorProcess vocamor;
    vocamor.setTimeScale(40);
    ASSERT_NO_FATAL_FAILURE(setPackageVersion(vocamor, 1300));
    if (row.lastRead) setLastReadVersion(vocamor, *row.lastRead);
    // The start asks the module beside the start, and what it finds is still installed.
    ASSERT_TRUE(vocamor.startInAdvancedControl());
    ASSERT_TRUE(announced(vocamor, "MSGID_SYS_UPDATE_WIFI", {"MSGID_1000_1", "MSGID_300"},
                          {"MSGID_1000_1", "MSGID_200", "MSGID_30", "MSGID_4"}));
    ASSERT_TRUE(vocamor.speaks({"MSGID_DONE"}, std::chrono::seconds(30)));
    EXPECT_EQ(statusWord(vocamor, "version"), "1300");
    EXPECT_EQ(statusWord(vocamor, "flashes"), "1/1");
    EXPECT_EQ(firmwareValue(vocamor, "FlashState"), dword(2));
    EXPECT_EQ(firmwareValue(vocamor, "CurrentVersion"), dword(1300));
  }
}

TEST(WifiWps, TheRoutersAnswerIsJoinedAndStoredAndAnEmptyAnswerIsRetriedOnce)
{
  const struct {
    const char* name;
    std::string answer;  // the router's WPS answers
    size_t emptyAnswers;
    bool joined;
  } rows[] = {
      {"answer at once", std::string("wifi wps HomeNet Secret123 bssid=") + kBssid, 0, true},
      {"empty once, then the answer", std::string("wifi wps HomeNet Secret123 empty=1 bssid=") + kBssid, 1, true},
      {"empty every time", "wifi wps none", 2, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cVocamorProcess vocamor;
    vocamor.setTimeScale(40);
    vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
    ASSERT_TRUE(vocamor.startInAdvancedControl());
    ASSERT_EQ(vocamor.control.command(std::string("wifi show HomeNet key=Secret123 bssid=") + kBssid).rfind("OK", 0), 0u);
    ASSERT_EQ(vocamor.control.command(row.answer).rfind("OK", 0), 0u);

    ASSERT_NO_FATAL_FAILURE(startWps(vocamor));
    if (row.joined) {
      // The join speaks the network, spelled, and its address before the success.
      ASSERT_TRUE(vocamor.speaks({"MSGID_WIFI_CONN_TO", "MSGID_CAPITAL", "MSGID_EN_H"}, std::chrono::seconds(30)));
      ASSERT_NE(vocamor.spoken("MSGID_WIFI_IP"), "");
      ASSERT_NE(vocamor.spoken("MSGID_SUCCESSFULLY"), "");
      EXPECT_EQ(statusWord(vocamor, "associated"), "HomeNet");
      // The network is stored after the join, bound to the access point the connection reported.
      EXPECT_TRUE(queryGives(vocamor, "SELECT ssid, key, mac_address, bssid_needed FROM wifi_preffered;",
                             std::string("HomeNet|Secret123|") + kBssid + "|1\n"));
    } else {
      ASSERT_TRUE(vocamor.speaks({"MSGID_ERROR"}, std::chrono::seconds(30)));
      EXPECT_EQ(statusWord(vocamor, "power"), "off");
      EXPECT_EQ(vocamor.query("SELECT COUNT(*) FROM wifi_preffered;"), "0\n");
    }

    // Out of the menu and the program, so that the log is complete.
    ASSERT_EQ(vocamor.control.command("press stop"), "OK");
    ASSERT_NE(vocamor.spoken("MSGID_EXIT_MENU"), "");
    ASSERT_NO_FATAL_FAILURE(restartByKeys(vocamor));
    const std::string log = vocamor.logText();
    EXPECT_EQ(countIn(log, "WPS failed or returned empty station config"), row.emptyAnswers);
    EXPECT_EQ(countIn(log, "WPS retry after module power cycle"), row.emptyAnswers == 0 ? 0u : 1u);
    EXPECT_EQ(countIn(log, "Secret123"), 0u);
  }
}

TEST(WifiWps, StopWhileTheRouterIsSilentCancelsAndStoresNothing)
{
  cVocamorProcess vocamor;
  vocamor.setTimeScale(40);
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_EQ(vocamor.control.command("wifi show HomeNet key=Secret123").rfind("OK", 0), 0u);
  ASSERT_EQ(vocamor.control.command("wifi wps HomeNet Secret123").rfind("OK", 0), 0u);
  // The router takes an hour to answer.
  ASSERT_EQ(vocamor.control.command("wifi timing wps=3600000"), "OK");

  ASSERT_NO_FATAL_FAILURE(startWps(vocamor));
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "stop", {"MSGID_CANCELLED_1"}));
  EXPECT_EQ(statusWord(vocamor, "power"), "off");
  EXPECT_EQ(vocamor.query("SELECT COUNT(*) FROM wifi_preffered;"), "0\n");
  // Still in the network settings, on the WPS item.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"MSGID_WIFI_TIME_BEFORE_DISCONNECT"}));
}
