// The version report action of the settings menu speaks the report and keeps the menu open.
#include "app/update/tests/update_fixture.h"

#include "app/update/update_actions.h"
#include "sound/messages/device_report_hooks.h"

using namespace update_test;

namespace {

TEST_F(cUpdateTest, TheVersionActionSpeaksTheReportAndStaysInTheMenu)
{
  known({"HARDWARE_VERSION", "MEDIUM", "DOT", "OS_VERSION", "PROGRAM_VERSION", "ESP8266_VERSION", "UNKNOWN_NEUTRAL",
         "SERIAL", "FREE_SPACE"});
  DeviceReportSources sources;
  sources.boardVersionText = [](std::string& text) {
    text = "0.12.4901.1000000000123";
    return true;
  };
  // The board and firmware numbers come from here: the report is expected to say 301 and 7, not
  // the leading 0 of the version text.
  sources.cachedHardware = [](unsigned& board, unsigned& firmware) {
    board = 301;
    firmware = 7;
    return true;
  };
  const DeviceReportSources previous = device_report_sources().install(sources);

  EXPECT_TRUE(AloudVersionsAction(0, nullptr));
  const Ids said = spoken();
  // Numbers are spoken in parts: 301 as "300" and "1_1", 4901 as "4", "1000_2", "900" and "1_1".
  const Ids head = {"HARDWARE_VERSION", "MEDIUM", "300", "1_1", "DOT", "7", "silence", "OS_VERSION", "12", "silence",
                    "PROGRAM_VERSION", "4", "1000_2", "900", "1_1"};
  // The range built below would run past the end of a shorter list, so the test must stop here.
  ASSERT_GE(said.size(), head.size());
  EXPECT_EQ(Ids(said.begin(), said.begin() + head.size()), head);

  // Puts the earlier sources back, so that the fixed answers above do not outlast the test.
  device_report_sources().install(previous);
}

}  // namespace
