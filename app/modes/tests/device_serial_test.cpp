// The serial part read from the board's version text: set, unset (spoken) and unreadable.
#include "app/modes/device_serial.h"
#include "app/modes/tests/modes_fixture.h"
#include "sound/messages/device_report_hooks.h"

using spoken_test::Ids;

TEST_F(cModesTest, TheSerialPartIsTheLastFiveOfTheThirteenDigits)
{
  known({"SERIAL_NOTSET"});
  const struct {
    const char* version;  // null: the board does not answer
    bool ok;
    const char* part;
    Ids heard;
  } cases[] = {
      {"VR-16.3.12.2301234567890", true, "67890", {}},
      {"1.2.0000000012345", true, "12345", {}},
      {"VR-16.3.12.9999999999999", false, "", {"SERIAL_NOTSET"}},
      {"VR-16.3.12.1234567", false, "", {}},
      {"no dot here", false, "", {}},
      {"", false, "", {}},
      {nullptr, false, "", {}},
  };
  for (const auto& c : cases) {
    const char* version = c.version;
    DeviceReportSources sources;
    sources.boardVersionText = [version](std::string& text) {
      if (!version) return false;
      text = version;
      return true;
    };
    const DeviceReportSources previous = device_report_sources().install(std::move(sources));
    std::string part;
    const std::string label = c.version ? c.version : "<no answer>";
    EXPECT_EQ(get_device_serial_part(part), c.ok) << label;
    EXPECT_EQ(part, c.part) << label;
    EXPECT_EQ(spoken(), c.heard) << label;
    device_report_sources().install(previous);
  }
}
