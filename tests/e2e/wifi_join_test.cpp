// Joining a Wi-Fi network from the network settings menu, by keys through the real program:
// the scan list with the stored networks first, the password typed in the text editor, the
// provisioning join, the power cycle and the normal join, the network stored with its access
// point, the connection query and the idle power-off; and the joins that fail or are
// cancelled, which store nothing.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "platform/clock/slow_build.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using namespace e2e_steps;

// The scan waits 20 s, a join up to 30 s, all program time.
constexpr unsigned kTimeScale = 10;

// A stored network that the scan finds too, weaker than the open one.
const char kStoredOffice[] =
    "CREATE TABLE IF NOT EXISTS [wifi_preffered] "
    "([cnt] INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, [ssid] CHAR(32) NOT NULL, "
    "[security] SMALLINT NULL, [encrypt] SMALLINT NULL, [key] CHAR(64) NOT NULL, "
    "[last_connected] INTEGER NULL);"
    "INSERT INTO [wifi_preffered] (ssid, security, encrypt, key, last_connected) "
    "VALUES ('Office', 6, 3, 'OfficeKey7', 1);";

const char kStoredHomeNet[] = "SELECT count(*) FROM [wifi_preffered] WHERE ssid = 'HomeNet';";

// HomeNet's key "abBa" typed on the Latin grid, whose cursor starts on a.
const tSteps kTypeRightKey = {{"play", {"MSGID_INSERTING"}},
                              {"right", {"MSGID_EN_B"}},
                              {"play", {"MSGID_INSERTING"}},
                              {"function+play", {"MSGID_INSERTING"}},
                              {"left", {"MSGID_EN_A"}},
                              {"play", {"MSGID_INSERTING"}},
                              {"stop", {"MSGID_PASS_ENTERED", "MSGID_4"}}};

// How the program speaks the connection to HomeNet: the SSID spelled, the signal, the access
// point's MAC and the address, each spelled.
const tSpoken kHomeNetConnection = {
    "MSGID_CAPITAL", "MSGID_EN_H", "MSGID_NOTCAPITAL", "MSGID_EN_O", "MSGID_EN_M", "MSGID_EN_E",
    "MSGID_CAPITAL", "MSGID_EN_N", "MSGID_NOTCAPITAL", "MSGID_EN_E", "MSGID_EN_T",
    "MSGID_SIGNAL_LEVEL", "MSGID_60", "MSGID_PERCENT3",
    "MSGID_WIFI_MAC", "MSGID_1_1", "MSGID_0", "MSGID_COLON", "MSGID_2_1", "MSGID_2_1", "MSGID_COLON",
    "MSGID_3", "MSGID_3", "MSGID_COLON", "MSGID_4", "MSGID_4", "MSGID_COLON", "MSGID_5", "MSGID_5",
    "MSGID_COLON", "MSGID_6", "MSGID_6",
    "MSGID_WIFI_IP", "MSGID_1_1", "MSGID_9", "MSGID_2_1", "MSGID_DOT", "MSGID_1_1", "MSGID_6", "MSGID_8",
    "MSGID_DOT", "MSGID_1_1", "MSGID_DOT", "MSGID_2_1", "MSGID_3"};

// What was said (pauses aside) from now up to and including the line with `text`; empty when
// it did not come within the bound.
tSpoken saidUntil(cVocamorProcess& vocamor, const std::string& text, std::chrono::milliseconds bound = kLong)
{
  const size_t from = vocamor.transcript.consumed().size();
  if (!vocamor.transcript.waitForLine(text, bound)) return {};
  tSpoken said;
  const auto& lines = vocamor.transcript.consumed();
  for (size_t i = from; i < lines.size(); ++i)
    if (lines[i] != "silence") said.push_back(lines[i]);
  return said;
}

// Whether the transcript line is of this item: its whole first word ("MSGID_3" is not "MSGID_30").
bool begins(const std::string& line, const std::string& item)
{
  return line.rfind(item, 0) == 0 && (line.size() == item.size() || line[item.size()] == ' ');
}

// Whether lines of `said` begin with `items` in this order, other lines between them.
::testing::AssertionResult inOrder(const tSpoken& said, const tSpoken& items)
{
  size_t at = 0;
  for (const std::string& item : items) {
    while (at < said.size() && !begins(said[at], item)) ++at;
    if (at == said.size()) return ::testing::AssertionFailure() << item << " not said in its place";
    ++at;
  }
  return ::testing::AssertionSuccess();
}

size_t countOf(const tSpoken& said, const std::string& item)
{
  size_t n = 0;
  for (const std::string& line : said) n += begins(line, item) ? 1 : 0;
  return n;
}

// Waits until the simulator's module status contains all `texts`; the last status when it did
// not within the bound (host time, longer in a slow build).
std::string waitModule(cVocamorProcess& vocamor, const tSpoken& texts, std::chrono::seconds bound)
{
  const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
  for (;;) {
    const std::string status = vocamor.control.command("wifi status");
    bool all = true;
    for (const std::string& text : texts) all = all && status.find(text) != std::string::npos;
    if (all || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// The program-time second of the day of the first log line that holds `text`; -1 when none.
int logSecondOf(const std::string& log, const std::string& text)
{
  const size_t at = log.find(text);
  if (at == std::string::npos) return -1;
  const size_t line = log.rfind('\n', at);
  unsigned h = 0, m = 0, s = 0;
  if (std::sscanf(log.c_str() + (line == std::string::npos ? 0 : line + 1), "%2u:%2u:%2u", &h, &m, &s) != 3) return -1;
  return static_cast<int>(h * 3600 + m * 60 + s);
}

// The radio world: an open network and two WPA2 networks; HomeNet on a given access point.
void showNetworks(cVocamorProcess& vocamor)
{
  ASSERT_EQ(vocamor.control.command("wifi show Cafe auth=open rssi=-40"), "OK shown Cafe");
  ASSERT_EQ(vocamor.control.command("wifi show HomeNet auth=wpa2 key=abBa rssi=-70 bssid=10:22:33:44:55:66"),
            "OK shown HomeNet");
  ASSERT_EQ(vocamor.control.command("wifi show Office auth=wpa2 key=OfficeKey7 rssi=-55"), "OK shown Office");
}

// Starts the program with the stored Office network and the networks shown; the settings
// menu is walked to the scan item.
void startAtSeek(cVocamorProcess& vocamor, int wifiOffAfter, unsigned timeScale)
{
  vocamor.setTimeScale(timeScale);
  // Message level, where the Wi-Fi worker and the connector log their steps.
  vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "4");
  ASSERT_TRUE(vocamor.setSetting("wifi_off_after", wifiOffAfter));
  ASSERT_TRUE(vocamor.runSql(kStoredOffice));
  ASSERT_TRUE(vocamor.startInAdvancedControl());
  ASSERT_NO_FATAL_FAILURE(showNetworks(vocamor));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{kContextMenu, {"MSGID_MAIN_MENU", "MSGID_NETWORK_CFGS"}},
                                         {"right", {"MSGID_NETWORK_CFGS", "MSGID_ROUTER_STATE"}},
                                         {"up", {"MSGID_WIFI_QUERY"}},
                                         {"up", {"MSGID_WIFI_REMOVE_NETS"}},
                                         {"up", {"MSGID_WIFI_SEEK"}}}));
}

// Enters the scan: progress while the module scans, the count of the three networks said
// twice, and the list entered on the stored network, though its signal is not the strongest.
void scan(cVocamorProcess& vocamor)
{
  ASSERT_TRUE(vocamor.tap("right"));
  const tSpoken said = saidUntil(vocamor, "MSGID_DONE");
  ASSERT_FALSE(said.empty()) << "the scan did not end";
  EXPECT_TRUE(begins(said.front(), "MSGID_WIFI_SEEK")) << said.front();
  EXPECT_TRUE(inOrder(said, {"MSGID_PERCENT3", "MSGID_FOUND_F2", "MSGID_3", "MSGID_NET2", "MSGID_DONE"}));
  ASSERT_TRUE(vocamor.speaks({"MSGID_FOUND_F2", "MSGID_3", "MSGID_NET2"}));
  ASSERT_TRUE(vocamor.speaks({"text Office", "MSGID_CAPITAL", "MSGID_EN_O"}));
  ASSERT_NE(vocamor.spoken("MSGID_SIGNAL_LEVEL"), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_90", "MSGID_PERCENT3"}));
}

// From the stored network to HomeNet, the weakest of the new ones, and its password editor.
void chooseHomeNet(cVocamorProcess& vocamor)
{
  ASSERT_TRUE(vocamor.tap("up"));
  ASSERT_TRUE(vocamor.speaks({"text HomeNet", "MSGID_CAPITAL", "MSGID_EN_H"}));
  ASSERT_NE(vocamor.spoken("MSGID_SIGNAL_LEVEL"), "");
  ASSERT_TRUE(vocamor.speaks({"MSGID_60", "MSGID_PERCENT3"}));
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"play", {"MSGID_WILLBE", "MSGID_WIFI_CONN_TO", "MSGID_CONFIRM_PLEASE"}},
                                         {"play", {"MSGID_WIFI_PASS_NEEDED", "MSGID_LATIN", "MSGID_EN_A"}}}));
}

// From standby: switched off, the program has written its whole log.
void switchOff(cVocamorProcess& vocamor)
{
  // Stop held for more than 4 s offers switching off; the hold runs on the program's clock,
  // long enough that the key words' latency on the host cannot shorten it below that.
  ASSERT_EQ(vocamor.control.command("hold stop 8000"), "OK");
  ASSERT_NE(vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(vocamor.tap("play"));
  ASSERT_EQ(vocamor.waitExit(), 3);
}

}  // namespace

TEST(WifiJoin, MainRoadScanTypeTheKeyJoinStoreQueryAndIdlePowerOff)
{
  cVocamorProcess vocamor;
  // Off after one idle minute. The scan leaves the module on with nobody using it, so the
  // minute runs while the key is typed: a slower clock leaves the keys time.
  ASSERT_NO_FATAL_FAILURE(startAtSeek(vocamor, 1, 8));
  ASSERT_NO_FATAL_FAILURE(scan(vocamor));
  // The module stays in provisioning mode until the chosen network is checked.
  EXPECT_NE(vocamor.control.command("wifi status").find("power=on driver=yes runtime=yes mode=3"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(chooseHomeNet(vocamor));

  // The key typed with a typo taken back: each cell and the removed character are spoken.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"play", {"MSGID_INSERTING"}},
                                         {"right", {"MSGID_EN_B"}},
                                         {"play", {"MSGID_INSERTING"}},
                                         {"right", {"MSGID_EN_C"}},
                                         {"play", {"MSGID_INSERTING"}},
                                         {"function+left", {"MSGID_REMOVE_CHAR", "MSGID_EN_C"}},
                                         {"left", {"MSGID_EN_B"}},
                                         {"function+play", {"MSGID_INSERTING"}},
                                         {"left", {"MSGID_EN_A"}},
                                         {"play", {"MSGID_INSERTING"}},
                                         {"stop", {"MSGID_PASS_ENTERED", "MSGID_4"}}}));
  ASSERT_TRUE(vocamor.speaks({"MSGID_CONNECT_TO", "text HomeNet"}));

  // The provisioning join is silent when quick; the normal join announces itself, speaks the
  // connection and its success.
  tSpoken joined = saidUntil(vocamor, "MSGID_SUCCESSFULLY");
  ASSERT_FALSE(joined.empty()) << "the join did not succeed";
  ASSERT_TRUE(begins(joined.front(), "MSGID_WIFI_CONN_TO")) << joined.front();
  joined.erase(joined.begin());
  joined.pop_back();
  // At most the connecting prompts of a slow join before the connection.
  while (!joined.empty() && begins(joined.front(), "MSGID_WIFI_CONN_TO")) joined.erase(joined.begin());
  ASSERT_EQ(joined.size(), kHomeNetConnection.size());
  for (size_t i = 0; i < joined.size(); ++i) EXPECT_TRUE(begins(joined[i], kHomeNetConnection[i])) << joined[i];

  // Joined in normal mode.
  EXPECT_NE(vocamor.control.command("wifi status").find("power=on driver=yes runtime=yes mode=1"), std::string::npos);

  // The connection query speaks the same connection.
  ASSERT_NO_FATAL_FAILURE(walk(vocamor, {{"left", {"MSGID_WIFI_SEEK"}},
                                         {"down", {"MSGID_WIFI_REMOVE_NETS"}},
                                         {"down", {"MSGID_WIFI_QUERY"}}}));
  // The join has ended by now: HomeNet is stored with the key, bound to the access point it
  // was joined on; Office is as it was.
  EXPECT_EQ(vocamor.query("SELECT ssid, security, encrypt, key, mac_address, bssid_needed FROM [wifi_preffered] "
                          "ORDER BY ssid;"),
            "HomeNet|6|3|abBa|10:22:33:44:55:66|1\nOffice|6|3|OfficeKey7||\n");

  ASSERT_TRUE(vocamor.tap("play"));
  // Still connected, or reconnected from the stored networks after an idle power-off.
  while (vocamor.transcript.waitForLine("", std::chrono::seconds(20))) {
    const std::string line = vocamor.transcript.consumed().back();
    if (line != "silence" && !begins(line, "MSGID_WIFI_CONN_TO")) {
      ASSERT_TRUE(begins(line, kHomeNetConnection.front())) << line;
      break;
    }
  }
  ASSERT_TRUE(vocamor.speaks(tSpoken(kHomeNetConnection.begin() + 1, kHomeNetConnection.end())));

  // A minute after the last user left, the module is switched off.
  const std::string off = waitModule(vocamor, {"power=off"}, std::chrono::seconds(30));
  EXPECT_NE(off.find("OK power=off"), std::string::npos) << off;
  // Still in the network menu.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));

  // The provisioning join, the power cycle and the normal join, in this order.
  const std::string log = vocamor.logText();
  const size_t provisioning = log.find("push: wifi_provisioning_connect");
  const size_t cycle = log.find("provisioning connect succeeded, power cycle for normal TCP mode");
  const size_t normal = log.find("push: wifi_normal_reconnect");
  ASSERT_NE(provisioning, std::string::npos);
  ASSERT_NE(cycle, std::string::npos);
  ASSERT_NE(normal, std::string::npos);
  EXPECT_LT(provisioning, cycle);
  EXPECT_LT(cycle, normal);
  EXPECT_NE(log.find("reason=disconnect powered=1", cycle), std::string::npos);
  const size_t queryLeft = log.find("pop (onPressPlayButtonWifiQueryConnection)");
  ASSERT_NE(queryLeft, std::string::npos);
  EXPECT_NE(log.find("reason=idle timeout powered=1", queryLeft), std::string::npos);

  // The key went to the module and the database, never to the log or as text to the speech.
  EXPECT_EQ(log.find("abBa"), std::string::npos);
  for (const std::string& line : vocamor.transcript.allLines()) EXPECT_EQ(line.find("abBa"), std::string::npos) << line;
}

TEST(WifiJoin, AWrongKeyOrStopInEitherJoinStoresNothing)
{
  const struct {
    const char* name;
    const char* world;      // what the simulated module is told first; null: nothing
    tSteps typing;          // in the password editor
    const char* heardFirst; // said while the join waits, before Stop; null: no Stop
    tSpoken joinedFirst;    // the module's state before Stop; empty: not waited for
    tSpoken end;            // the last things said
  } rows[] = {
      // The access point refuses the key: the join waits 30 s (program time) with a connecting
      // prompt about every 5 s, then gives up.
      {"wrong key", nullptr, {{"right", {"MSGID_EN_B"}}, {"play", {"MSGID_INSERTING"}},
                                                  {"stop", {"MSGID_PASS_ENTERED"}}},
       nullptr, {}, {"MSGID_ERROR", "MSGID_CONNECT_ERROR"}},
      // The access point never answers the provisioning join.
      {"stop in the provisioning join", "wifi timing associate=3600000", kTypeRightKey, "MSGID_WIFI_CONN_TO",
       {"mode=3 "}, {"MSGID_CANCELLED_1"}},
      // The provisioning join succeeds without an address; the normal join never gets one.
      {"stop in the normal join", "wifi join none", kTypeRightKey, nullptr, {"mode=1 ", "associated=HomeNet"},
       {"MSGID_CANCELLED_1"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    cVocamorProcess vocamor;
    // Never off for idleness, so that the module's state is the join's alone.
    ASSERT_NO_FATAL_FAILURE(startAtSeek(vocamor, 0, kTimeScale));
    if (row.world) {
      ASSERT_EQ(vocamor.control.command(row.world), "OK");
    }
    ASSERT_NO_FATAL_FAILURE(scan(vocamor));
    ASSERT_NO_FATAL_FAILURE(chooseHomeNet(vocamor));
    ASSERT_NO_FATAL_FAILURE(walk(vocamor, row.typing));
    ASSERT_NE(vocamor.spoken("MSGID_CONNECT_TO"), "");
    ASSERT_TRUE(vocamor.speaks({"text HomeNet"}));
    if (row.heardFirst) {
      ASSERT_NE(vocamor.spoken(row.heardFirst), "");
    }
    if (!row.joinedFirst.empty()) {
      const std::string status = waitModule(vocamor, row.joinedFirst, std::chrono::seconds(20));
      for (const std::string& text : row.joinedFirst) ASSERT_NE(status.find(text), std::string::npos) << status;
    }
    const bool stopped = row.heardFirst || !row.joinedFirst.empty();
    if (stopped) {
      ASSERT_TRUE(vocamor.tap("stop"));
    }

    const tSpoken said = saidUntil(vocamor, row.end.back());
    ASSERT_GE(said.size(), row.end.size()) << "the join did not end";
    for (size_t i = 0; i < row.end.size(); ++i)
      EXPECT_TRUE(begins(said[said.size() - row.end.size() + i], row.end[i])) << said[said.size() - row.end.size() + i];
    EXPECT_EQ(countOf(said, "MSGID_SUCCESSFULLY"), 0u);
    if (stopped) {
      EXPECT_EQ(countOf(said, "MSGID_ERROR"), 0u);
    } else {
      EXPECT_GE(countOf(said, "MSGID_WIFI_CONN_TO"), 4u);
    }

    // Still in the list (the Stop went to the join alone); nothing was stored.
    ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"text Cafe"}));
    ASSERT_NE(vocamor.spoken("MSGID_SIGNAL_LEVEL"), "");
    ASSERT_TRUE(vocamor.speaks({"MSGID_100", "MSGID_PERCENT"}));
    ASSERT_NO_FATAL_FAILURE(step(vocamor, "stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
    EXPECT_EQ(vocamor.query(kStoredHomeNet), "0\n");
  }
}

TEST(WifiJoin, StopInTheScanWaitEndsItAndAnEmptyListIsNotEntered)
{
  cVocamorProcess vocamor;
  // A slower clock: the wait's end is read from the log's program time.
  ASSERT_NO_FATAL_FAILURE(startAtSeek(vocamor, 0, 4));
  // No network in reach.
  ASSERT_EQ(vocamor.control.command("wifi clear"), "OK");
  ASSERT_TRUE(vocamor.tap("right"));
  ASSERT_TRUE(vocamor.speaks({"MSGID_WIFI_SEEK"}));
  // The first progress report: the module is in provisioning mode and the wait has begun.
  ASSERT_NE(vocamor.spoken("MSGID_PERCENT3"), "");
  ASSERT_TRUE(vocamor.tap("stop"));
  const tSpoken said = saidUntil(vocamor, "MSGID_DONE");
  ASSERT_FALSE(said.empty()) << "the scan did not end";
  EXPECT_TRUE(inOrder(said, {"MSGID_FOUND_F3", "MSGID_0", "MSGID_NET3", "MSGID_DONE"}));
  ASSERT_TRUE(vocamor.speaks({"MSGID_FOUND_F3", "MSGID_0", "MSGID_NET3"}));
  // Nothing to choose: the list is not entered and the next key walks the network menu.
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "up", {"MSGID_WIFI_IMPORT"}));
  // The module stays in provisioning mode.
  EXPECT_NE(vocamor.control.command("wifi status").find("power=on driver=yes runtime=yes mode=3"), std::string::npos);
  ASSERT_NO_FATAL_FAILURE(step(vocamor, "stop", {"MSGID_EXIT_MENU", "MSGID_MODE_BOOKS"}));
  ASSERT_NO_FATAL_FAILURE(switchOff(vocamor));

  // The wait ended at the Stop, well before its 20 s; the log's times are program time.
  const std::string log = vocamor.logText();
  const int started = logSecondOf(log, "wifiScanStart- provisioning scan started");
  const int stopped = logSecondOf(log, "wifiScanStop+");
  ASSERT_GE(started, 0);
  ASSERT_GE(stopped, started);
  EXPECT_LT(stopped - started, 15);
}
