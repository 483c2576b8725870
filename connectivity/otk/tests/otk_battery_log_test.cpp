// Where the battery-test log goes: the name from otk.ini in the test folder, "battery.log"
// without one, nothing without the folder, and no name that leaves the folder.
#include "connectivity/otk/otk_battery_log.h"
#include "connectivity/otk/otk_card.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

struct sLogCase {
  const char* name;
  const char* ini;  // null: no otk.ini
  bool folder;
  const char* path; // empty: not recorded
};

class OtkBatteryLog : public ::testing::TestWithParam<sLogCase> {};

}  // namespace

TEST_P(OtkBatteryLog, RecordsThePathInTheTestFolder)
{
  const cTempDeviceRoot root;
  if (GetParam().folder) root.makeDir(kOtkFolder);
  if (GetParam().ini != nullptr) root.writeFile(kOtkIniPath, GetParam().ini);
  const std::string expected = GetParam().path;

  EXPECT_EQ(OtkInitBatteryTestLog(), !expected.empty());
  EXPECT_EQ(otkBatteryTestLog().path, expected);
  EXPECT_EQ(otkBatteryTestLog().enabled, !expected.empty());
}

INSTANTIATE_TEST_SUITE_P(
    OtkCards, OtkBatteryLog,
    ::testing::Values(sLogCase{"NoIni", nullptr, true, "/External Card/OTK/battery.log"},
                      sLogCase{"EmptyName", "[battery_test]\nlogfile=\n", true, "/External Card/OTK/battery.log"},
                      sLogCase{"NamedLog", "[battery_test]\nlogfile=line3.csv\n", true, "/External Card/OTK/line3.csv"},
                      sLogCase{"NameLeavingTheFolder", "[battery_test]\nlogfile=../boot.ini\n", true, ""},
                      sLogCase{"NoTestFolder", nullptr, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });
