// The Sleep key's report and the version report, from the answers of stand-ins for the
// hardware bridge, the battery gauge, the Wi-Fi module, the router and the voice installation.
#include "sound/messages/aloud_device.h"
#include "sound/messages/device_report_hooks.h"
#include "sound/messages/tests/spoken_fixture.h"

#include "app/keyboard/keyboard_hooks.h"
#include "app/keyboard/sys_tick.h"
#include "app/keyboard/tests/key_fakes.h"
#include "testsupport/cLogCapture.h"

#include <ctime>
#include <optional>

using namespace spoken_test;

namespace {

// Starts a test with no device sources installed and puts the earlier ones back at its end, so
// answers set by one test do not reach the next.
class cDeviceReportsTest : public cSpokenTest {
protected:
  cDeviceReportsTest() { m_previous = device_report_sources().install({}); }
  ~cDeviceReportsTest() override { device_report_sources().install(m_previous); }

  // Up to and including "FREE_SPACE"; the free space itself depends on the host.
  static Ids beforeFreeSpace(const Ids& said)
  {
    Ids out;
    for (const std::string& id : said) {
      out.push_back(id);
      // The marker is copied before the loop ends. A report without it, such as a lone "ERROR",
      // comes back whole, so the error cases can use the same comparison.
      if (id == "FREE_SPACE") break;
    }
    return out;
  }

  DeviceReportSources m_previous;
};

TEST_F(cDeviceReportsTest, SleepKeyGivesTimeAndBatteryThenDateAndRouterWithinFiveSeconds)
{
  // At the fixture's twentyfold pace a program minute lasts three host seconds, and 21:01 could
  // turn into 21:02 between the reports.
  clock_set_time_scale(1);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 1 mean February 2024.
  local.tm_year = 124;  // Thursday 2024-02-29 21:01
  local.tm_mon = 1;
  local.tm_mday = 29;
  local.tm_hour = 21;
  local.tm_min = 1;
  // timegm applies no time zone, so the hour stays 21 on a host in any zone; mktime would shift it
  // by the host's offset.
  clock_set_local_time(timegm(&local));
  cJournal journal;
  cFakeBoard board(journal);
  board.kind = 2;  // the battery is read through the gauge
  KeyboardHooks keys;
  keys.readGauge = [] { return std::optional<GaugeReading>(GaugeReading{57, 3900, 0, 0}); };
  const KeyboardHooks previousKeys = keyboard_hooks_install(keys);
  DeviceReportSources sources;
  sources.routerStatus = [](cComplexPhrase& status) { status.appendMessage("MSGID_NO_CONNECTION"); };
  device_report_sources().install(sources);

  // The gauge's 57 percent becomes "50", "7". The word for one changes with its unit: "1_1" before
  // the hour, "1_2" before the minute.
  const Ids timeAndBattery = {"20", "1_1", "HOUR_1", "1_2", "MIN_1", "silence", "BAT_LEVEL", "50", "7", "PERCENT3", "silence"};
  const Ids dateAndRouter = {"THURSDAY", "20",     "O_9", "FEBRUARY", "2_2", "1000_2", "20",
                             "O1_4",     "OF_YEAR", "NO_CONNECTION", "silence"};
  known(timeAndBattery);
  known(dateAndRouter);

  AloudTimeAndStatus();
  EXPECT_EQ(spoken(), timeAndBattery);
  AloudTimeAndStatus();
  EXPECT_EQ(spoken(), dateAndRouter);
  AloudTimeAndStatus();
  EXPECT_EQ(spoken(), timeAndBattery);
  // The third call gave the time again, so a further call inside the window would give the date.
  // After fifty ticks the sequence starts over with the time instead.
  for (int tick = 0; tick < 50; ++tick) sys_tick_step();
  AloudTimeAndStatus();
  EXPECT_EQ(spoken(), timeAndBattery) << "the window has passed";

  // The fixture restores the report sources but not the keyboard hooks. A failed EXPECT does not
  // leave the test, so this line is still reached.
  keyboard_hooks_install(previousKeys);
}

struct sVersionCase {
  const char* name;
  const char* versionText;  // null: the bridge fails
  bool hardwareKnown;
  unsigned board;
  std::optional<unsigned> chip;  // none: the module query fails
  std::optional<unsigned> manifest;
  const char* synthesiser;
  // The words of the free space vary with the host, so the expectation is split: this list ends at
  // "FREE_SPACE", and the tail is compared from the end of the report. An error report has one
  // item, which both lists name.
  Ids upToFreeSpace;
  Ids tail;
  // Null leaves the log unchecked.
  const char* logged;
};

TEST_F(cDeviceReportsTest, VersionReportSpeaksEachSourcesAnswer)
{
  // The version text has four fields; in "1.5.4901.1234567890123" the second is spoken as the
  // system version, the third as the program version and the fourth as the serial number. The
  // serial loses its last digit, and at most nine digits before that are spoken without leading
  // zeros: 1234567890123 gives 4 5 6 7 8 9 0 1 2, and 1000000000123 gives 1 2. A manifest version
  // equal to the chip's (1300) is not repeated. A synthesiser version adds two texts at the end.
  const sVersionCase cases[] = {
      {"board 320 with a newer manifest", "1.5.4901.1234567890123", true, 320, 1234, 1300, "2.1",
       {"HARDWARE_VERSION", "300", "2_1", "DOT", "7", "silence", "OS_VERSION", "5", "silence", "PROGRAM_VERSION",
        "4", "1000_2", "900", "1_1", "silence", "ESP8266_VERSION", "silence", "1000_1", "200", "30", "4", "silence",
        "1000_1", "300", "silence", "SERIAL", "4", "5", "6", "7", "8", "9", "0", "1_1", "2_1", "silence",
        "FREE_SPACE"},
       {"silence", "text", "text"}, nullptr},
      {"board 301, manifest as installed", "0.6.12.1000000000123", true, 301, 1300, 1300, "",
       {"HARDWARE_VERSION", "MEDIUM", "300", "1_1", "DOT", "7", "silence", "OS_VERSION", "6", "silence",
        "PROGRAM_VERSION", "12", "silence", "ESP8266_VERSION", "silence", "1000_1", "300", "silence", "SERIAL",
        "1_1", "2_1", "silence", "FREE_SPACE"},
       {"silence"}, nullptr},
      {"module does not answer", "1.5.4901.10", true, 5, std::nullopt, 1300, "",
       {"HARDWARE_VERSION", "5", "DOT", "7", "silence", "OS_VERSION", "5", "silence", "PROGRAM_VERSION", "4",
        "1000_2", "900", "1_1", "silence", "ESP8266_VERSION", "UNKNOWN_NEUTRAL", "silence", "1000_1", "300", "silence",
        "SERIAL", "1_1", "silence", "FREE_SPACE"},
       {"silence"}, "AloudVersions: direct ESP8266 firmware version query failed: timeout"},
      {"short version text", "1.5", true, 320, 1234, std::nullopt, "", {"ERROR"}, {"ERROR"}, "userGetver"},
      {"no hardware identity", "1.5.4901.10", false, 320, 1234, std::nullopt, "", {"ERROR"}, {"ERROR"}, nullptr},
      {"bridge fails", nullptr, true, 320, 1234, std::nullopt, "", {"ERROR"}, {"ERROR"}, nullptr},
  };
  // The size ends in a kilobyte word; its row decides whether the pause after it is needed.
  known({"KYLOBYTE1", "KYLOBYTE2"});
  for (const sVersionCase& c : cases) {
    known(c.upToFreeSpace);
    known(c.tail);
  }
  for (const sVersionCase& c : cases) {
    DeviceReportSources sources;
    // The hooks refer to the current case. The next pass replaces them, and the fixture's
    // destructor removes the last set.
    sources.boardVersionText = [&c](std::string& text) {
      if (!c.versionText) return false;
      text = c.versionText;
      return true;
    };
    sources.cachedHardware = [&c](unsigned& board, unsigned& firmware) {
      board = c.board;
      firmware = 7;
      return c.hardwareKnown;
    };
    sources.espChipFirmwareVersion = [&c](unsigned& version, std::string& error) {
      if (!c.chip) error = "timeout";
      version = c.chip.value_or(0);
      return c.chip.has_value();
    };
    sources.espManifestVersion = [&c](const char* root, const char* manifest) {
      // EXPECT is needed here: ASSERT returns without a value, which a lambda with a result cannot
      // do.
      EXPECT_STREQ(root, "\\Internal Card\\ESP8266");
      EXPECT_STREQ(manifest, "fw-manifest.txt");
      return c.manifest;
    };
    sources.synthesiserVersion = [&c] { return std::string(c.synthesiser); };
    device_report_sources().install(sources);

    cLogCapture log;
    EXPECT_EQ(AloudVersions(), 1) << c.name;
    const Ids said = spoken();
    EXPECT_EQ(beforeFreeSpace(said), c.upToFreeSpace) << c.name;
    // The next check steps back from the end by the tail's length, which would pass the beginning
    // of a shorter report.
    ASSERT_GE(said.size(), c.tail.size()) << c.name;
    EXPECT_EQ(Ids(said.end() - static_cast<long>(c.tail.size()), said.end()), c.tail) << c.name;
    if (c.logged) {
      EXPECT_TRUE(log.contains(c.logged)) << c.name;
    }
  }
}

}  // namespace
