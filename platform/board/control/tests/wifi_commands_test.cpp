/*
 * Checks the word rules of the wifi commands on their own, then the commands against a module
 * model. The first part calls sim_split_words and sim_quote_word directly and shows that splitting
 * undoes quoting. The second sends command text through run() and then reads the module itself,
 * since an OK reply alone would not prove a change. Each fixture test starts with a new module, so
 * values it has not set are the model's starting values.
 */
#include "platform/board/control/sim_device_commands.h"
#include "platform/board/control/wifi_command_words.h"

#include "platform/board/bus/cGpioModel.h"
#include "platform/board/wifi/cEsp8266Model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(WifiCommandWords, SplitsQuotesAndEscapes)
{
  // Quotes only group: they may open in mid-word, so key="a b"c is the one word key=a bc, and an
  // empty pair is a word of no bytes. The \x00 row gives its length because a NUL would end a
  // plain C string.
  struct sCase {
    std::string text;
    std::vector<std::string> words;
  } const cases[] = {
      {"show Home", {"show", "Home"}},
      {"  show\t Home  ", {"show", "Home"}},
      {"show \"Кафе у дома\" rssi=-40", {"show", "Кафе у дома", "rssi=-40"}},
      {"show Кафе\\ у\\ дома", {"show", "Кафе у дома"}},
      {"key x key=\"a b\"c", {"key", "x", "key=a bc"}},
      {"show \"say \\\"hi\\\"\" \"back\\\\slash\"", {"show", "say \"hi\"", "back\\slash"}},
      {"show \\x00\\x7f\\xFF", {"show", std::string("\x00\x7f\xff", 3)}},
      {"show \"\"", {"show", ""}},
      {"", {}},
  };
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(sim_split_words(c.text, words, error)) << error;
    EXPECT_EQ(words, c.words);
  }
  // In order: a quote left open, a backslash with nothing after it, one hex digit where two are
  // needed, and a character that is not a hex digit.
  for (const char* bad : {"show \"open", "show end\\", "show \\x4", "show \\xg0"}) {
    std::vector<std::string> words;
    std::string error;
    EXPECT_FALSE(sim_split_words(bad, words, error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(WifiCommandWords, QuotedWordsSplitBackToThemselves)
{
  const std::vector<std::string> samples = {"Home", "Кафе у дома", "a\"b\\c", "tab\there", "",
                                            std::string("\x01\x7f", 2)};
  // The neighbours x and y show that the quoted word neither swallows what stands beside it nor
  // falls apart; the empty sample must still count as a word.
  for (const std::string& word : samples) {
    std::vector<std::string> words;
    std::string error;
    ASSERT_TRUE(sim_split_words("x " + sim_quote_word(word) + " y", words, error));
    EXPECT_EQ(words, (std::vector<std::string>{"x", word, "y"}));
  }
  EXPECT_EQ(sim_quote_word("Home"), "Home");
}

class WifiCommands : public testing::Test {
protected:
  std::string run(const std::string& arguments) { return sim_wifi_command(module, arguments); }
  // Built before the module, which takes it in its constructor.
  cGpioModel gpio;
  cEsp8266Model module{gpio, 320};
};

TEST_F(WifiCommands, ShowChangesAndHidesNetworks)
{
  EXPECT_EQ(run("show \"Кафе у дома\" rssi=-70 key=\"pass word\" bssid=02:11:22:33:44:55"),
            "OK shown \"Кафе у дома\"");
  EXPECT_EQ(run("show Open"), "OK shown Open");
  EXPECT_EQ(run("show Old auth=wep key=abcde"), "OK shown Old");
  auto networks = module.networks();
  ASSERT_EQ(networks.size(), 3u);
  EXPECT_EQ(networks[0].ssid, "Кафе у дома");
  EXPECT_EQ(networks[0].rssi, -70);
  EXPECT_EQ(networks[0].authMode, 3);
  EXPECT_EQ(networks[0].key, "pass word");
  EXPECT_EQ(networks[0].bssid, (std::array<uint8_t, 6>{0x02, 0x11, 0x22, 0x33, 0x44, 0x55}));
  // Shown without options, the network keeps the defaults of sNetwork: mode 0 and -50.
  EXPECT_EQ(networks[1].authMode, 0);
  EXPECT_EQ(networks[1].rssi, -50);
  // The given auth=wep wins over the mode 3 that a key sets by itself.
  EXPECT_EQ(networks[2].authMode, 1);

  EXPECT_EQ(run("rssi Open -90"), "OK");
  EXPECT_EQ(run("key \"Кафе у дома\" newkey"), "OK key set");
  networks = module.networks();
  EXPECT_EQ(networks[1].rssi, -90);
  EXPECT_EQ(networks[0].key, "newkey");

  EXPECT_EQ(run("hide Open"), "OK hidden Open");
  // The first hide removed it, so the same words now fail.
  EXPECT_EQ(run("hide Open"), "ERR no network Open");
  EXPECT_EQ(module.networks().size(), 2u);
  EXPECT_EQ(run("clear"), "OK");
  EXPECT_TRUE(module.networks().empty());
}

TEST_F(WifiCommands, BadArgumentsAreRefusedAndChangeNothing)
{
  const std::string tooLong(33, 's');
  const std::vector<std::string> bad = {"", "dance", "show", "show " + tooLong, "show X rssi=5", "show X rssi=abc", "show X auth=wpa3",
        "show X bssid=02:11:22:33:44", "show X colour=red", "show X rssi=-1 rssi=-2", "show \"X",
        "key X " + std::string(65, 'k'), "rssi X", "join maybe", "address 300.1.1.1",
        "address 10.0.0.2 10.0.0.1:0", "address 10.0.0.2 10.0.0.1:70000", "address 10.0.0.2 192.168.100.100:8080",
        "address 10.0.0.2 gateway", "wps X", "wps X k empty=-1", "wps X k empty=1 empty=2", "wps X k colour=red", "version -1", "version 1.5", "fault flash maybe", "fault sparks on",
        "timing driver=fast", "timing colour=1", "status now"};
  for (const std::string& arguments : bad) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(run(arguments).rfind("ERR", 0), 0u) << run(arguments);
  }
  EXPECT_TRUE(module.networks().empty());
  EXPECT_EQ(module.address(), "192.168.1.23");
  EXPECT_EQ(module.gateway(), "192.168.1.1");
  EXPECT_EQ(module.firmwareVersion(), 1234u);
}

TEST_F(WifiCommands, ScriptsJoinAddressWpsVersionFaultsAndTimings)
{
  EXPECT_EQ(run("join linklocal"), "OK");
  EXPECT_EQ(module.join(), cEsp8266Model::eJoinLinkLocal);
  EXPECT_EQ(run("join none"), "OK");
  EXPECT_EQ(module.join(), cEsp8266Model::eJoinNoAddress);

  EXPECT_EQ(run("address 10.0.0.5 127.0.0.1:8080"), "OK address 10.0.0.5 gateway 127.0.0.1:8080");
  EXPECT_EQ(module.gateway(), "127.0.0.1:8080");
  // With no gateway word the one set before is kept, port included.
  EXPECT_EQ(run("address 10.0.0.6"), "OK address 10.0.0.6 gateway 127.0.0.1:8080");
  EXPECT_EQ(module.address(), "10.0.0.6");

  // Dashes separate the BSSID pairs as well as colons do.
  EXPECT_EQ(run("wps \"Дом 5G\" secret bssid=02-aa-bb-cc-dd-ee"), "OK wps \"Дом 5G\"");
  EXPECT_TRUE(module.wpsAnswerSet());
  EXPECT_EQ(run("wps none"), "OK wps none");
  EXPECT_FALSE(module.wpsAnswerSet());
  EXPECT_EQ(run("wps Home secret empty=1 bssid=02:aa:bb:cc:dd:ee"), "OK wps Home");
  EXPECT_TRUE(module.wpsAnswerSet());
  EXPECT_EQ(run("wps none"), "OK wps none");

  EXPECT_EQ(run("version 0x10"), "OK");
  EXPECT_EQ(module.firmwareVersion(), 16u);
  EXPECT_EQ(run("fault scan-list on"), "OK");
  EXPECT_TRUE(module.fault(cEsp8266Model::eFaultScanList));
  EXPECT_EQ(run("fault scan-list off"), "OK");
  EXPECT_FALSE(module.fault(cEsp8266Model::eFaultScanList));

  EXPECT_EQ(run("timing driver=10 flash=0"), "OK");
  EXPECT_EQ(module.timings().driverMs, 10u);
  EXPECT_EQ(module.timings().flashMs, 0u);
  // Not named in the command, so it keeps its starting value.
  EXPECT_EQ(module.timings().runtimeMs, 500u);
}

TEST_F(WifiCommands, StatusTellsTheStateButNoKey)
{
  // Both keys contain the word secret, so the single search at the end covers the network's key
  // and the WPS one.
  run("show \"Кафе у дома\" rssi=-70 key=topsecret");
  run("fault connect on");
  run("wps Home wpssecret");
  const std::string status = run("status");
  EXPECT_EQ(status.rfind("OK power=off driver=no runtime=no mode=0 version=1234 flash=idle", 0), 0u) << status;
  EXPECT_NE(status.find("associated=\"\""), std::string::npos) << status;
  EXPECT_NE(status.find("join=address address=192.168.1.23 gateway=192.168.1.1 wps=answer faults=connect"),
            std::string::npos)
      << status;
  // The network was shown with a key and no auth, hence wpa2.
  EXPECT_NE(status.find("networks=1 \"Кафе у дома\":-70:wpa2"), std::string::npos) << status;
  EXPECT_EQ(status.find("secret"), std::string::npos) << status;
}

}  // namespace
