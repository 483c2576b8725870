/*
 * Runs "bt" command lines against a simulated Bluetooth module and checks both the reply text and
 * what the module then holds. The fixture's tests call sim_bt_command directly on a module wired
 * to its own GPIO model, without a board or a socket. Scripting devices, failures and delays works
 * while the module is off; keys and log lines need it powered and its stack up, so those tests set
 * the delays first and then raise the pins. The last test goes through the control server to see
 * which boards offer the verb.
 */
#include "platform/board/bt/cBtModuleModel.h"
#include "platform/board/control/cSimControlServer.h"
#include "platform/board/control/sim_device_commands.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bytes stand in the order in which the commands write them, so this equals
// "00:1A:7D:DA:71:13".
const tBtAddress kCommandsHeadset{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};

// Every test gets a fresh module that is still off and knows no devices.
class BtCommands : public testing::Test {
protected:
  std::string run(const std::string& arguments) { return sim_bt_command(m_module, arguments); }

  void powerUp()
  {
    m_gpio.setLevel(cBtModuleModel::kSupplyPin, 1);
    m_gpio.setLevel(cBtModuleModel::kEnablePin, 1);
  }

  // Declared before the module, which is built on it and has to be destroyed first.
  cGpioModel m_gpio;
  cBtModuleModel m_module{m_gpio};
};

}  // namespace

TEST_F(BtCommands, DevicesAreAddedReplacedAndRemoved)
{
  // The C++ literal's double backslash puts \x21 into the command, which the word splitter turns
  // into "!"; the quotes keep the blank inside the name.
  EXPECT_EQ(run("device add 00:1A:7D:DA:71:13 \"WH 1000\\x21\" -45"), "OK");
  EXPECT_EQ(run("device add FC:58:FA:01:02:03 Колонка"), "OK");
  // An assertion that ends the test, because the lines below index into the list.
  ASSERT_EQ(m_module.devices().size(), 2u);
  EXPECT_EQ(m_module.devices()[0].address, kCommandsHeadset);
  EXPECT_EQ(m_module.devices()[0].name, "WH 1000!");
  EXPECT_EQ(m_module.devices()[0].rssi, -45);
  EXPECT_EQ(m_module.devices()[1].name, "Колонка");
  EXPECT_EQ(m_module.devices()[1].rssi, -60);

  // The address matches in lower case too, so the entry is replaced where it stands and the count
  // stays at 2.
  EXPECT_EQ(run("device add 00:1a:7d:da:71:13 Renamed 10"), "OK");
  ASSERT_EQ(m_module.devices().size(), 2u);
  EXPECT_EQ(m_module.devices()[0].name, "Renamed");
  EXPECT_EQ(m_module.devices()[0].rssi, 10);

  EXPECT_EQ(run("device remove 00:1A:7D:DA:71:13"), "OK");
  // Removing a device that is already gone is an error, and the reply names the address.
  EXPECT_EQ(run("device remove 00:1A:7D:DA:71:13"), "ERR no device 00:1A:7D:DA:71:13");
  EXPECT_EQ(run("device clear"), "OK");
  EXPECT_TRUE(m_module.devices().empty());
}

// Several rows sit just past a limit: RSSI 128 against 127, status 256 against 255, key 256
// against 255, and a delay of -1 against 0.
TEST_F(BtCommands, MalformedCommandsAreRefusedAndChangeNothing)
{
  const struct {
    const char* command;
    const char* reply;
  } rows[] = {
      {"", "ERR usage: bt device|silent|key|log|timing|status"},
      {"fly", "ERR usage: bt device|silent|key|log|timing|status"},
      {"device add 00:1A:7D:DA:71 Short", "ERR usage: device add ADDR NAME [-128..127]"},
      {"device add 00-1A-7D-DA-71-13 Dashes", "ERR usage: device add ADDR NAME [-128..127]"},
      {"device add 00:1A:7D:DA:71:1G Hex", "ERR usage: device add ADDR NAME [-128..127]"},
      {"device add 00:1A:7D:DA:71:13", "ERR usage: device add ADDR NAME [-128..127]"},
      {"device add 00:1A:7D:DA:71:13 Loud 128", "ERR usage: device add ADDR NAME [-128..127]"},
      {"device add 00:1A:7D:DA:71:13 \"open quote", "ERR unclosed quote"},
      {"device fail 00:1A:7D:DA:71:13 256", "ERR usage: device fail ADDR 0..255|none"},
      {"device fail 00:1A:7D:DA:71:13", "ERR usage: device fail ADDR 0..255|none"},
      {"device", "ERR usage: device add|remove|fail|clear"},
      {"silent maybe", "ERR usage: bt device|silent|key|log|timing|status"},
      {"key", "ERR usage: key NAME|0..255"},
      {"key rewind", "ERR unknown key rewind"},
      {"key 256", "ERR unknown key 256"},
      {"log", "ERR usage: log TEXT"},
      {"timing", "ERR usage: timing NAME=MS ... (boot stack scan link page)"},
      {"timing warp=5", "ERR usage: timing NAME=MS ... (boot stack scan link page)"},
      {"timing boot=-1", "ERR boot must be 0..3600000 ms"},
  };
  // The rows share one module, so a device added by any of them would still be there for the check
  // after the loop.
  for (const auto& row : rows) EXPECT_EQ(run(row.command), row.reply) << row.command;
  EXPECT_TRUE(m_module.devices().empty());
  // Comparing with a freshly made sTimings keeps the test free of the default's actual value.
  EXPECT_EQ(m_module.timings().bootMs, cBtModuleModel::sTimings{}.bootMs);
}

TEST_F(BtCommands, StatusTellsPowerLinkCountsAndSilence)
{
  EXPECT_EQ(run("status"), "OK power=off stack=off link=none devices=0 scans=0 connects=0 disconnects=0 keys=0 "
                           "requests=0 bad=0 silent=off");
  // 3600000 ms is the longest delay accepted. A boot of one hour also holds the stack at
  // "starting" for the status check further down.
  EXPECT_EQ(run("timing boot=3600000 stack=1 scan=2 link=3 page=4"), "OK");
  EXPECT_EQ(m_module.timings().stackMs, 1u);
  EXPECT_EQ(m_module.timings().scanStepMs, 2u);
  EXPECT_EQ(m_module.timings().linkMs, 3u);
  EXPECT_EQ(m_module.timings().pageMs, 4u);
  EXPECT_EQ(run("device add 00:1A:7D:DA:71:13 Headset"), "OK");
  EXPECT_EQ(run("silent on"), "OK");
  powerUp();
  EXPECT_EQ(run("status"), "OK power=on stack=starting link=none devices=1 scans=0 connects=0 disconnects=0 "
                           "keys=0 requests=0 bad=0 silent=on");
  // Keys and log lines need a working stack.
  EXPECT_EQ(run("key play"), "ERR the module's stack is not working");
  EXPECT_EQ(run("log hello"), "ERR the module's stack is not working");
  EXPECT_EQ(run("silent off"), "OK");
  EXPECT_TRUE(m_module.status().powered);
  EXPECT_FALSE(m_module.status().silent);
}

// With both delays at zero the stack can come up soon after power-up, in contrast to the test
// above, which keeps it from working.
TEST_F(BtCommands, KeysAndLogLinesGoOutOnceTheStackWorks)
{
  EXPECT_EQ(run("timing boot=0 stack=0"), "OK");
  powerUp();
  // The stack comes up on the module's own thread; wait for it with a bound.
  ASSERT_TRUE(scripted_wait_until([this] { return m_module.status().working; }));
  // Seven names and two operation ids, one in hex and one in decimal, make up the nine keys
  // counted below.
  for (const char* key : {"play", "stop", "pause", "forward", "backward", "volup", "voldown", "0x41", "7"})
    EXPECT_EQ(run(std::string("key ") + key), "OK") << key;
  EXPECT_EQ(m_module.status().keys, 9u);
  // Only acceptance is checked here, with the quotes and the extra blanks left in the text.
  EXPECT_EQ(run("log  \"quoted\" as written "), "OK");
}

// connectOutcome() tells what a connection attempt to an address would end with, so no link has to
// be made.
TEST_F(BtCommands, FailuresAreScriptedPerAddress)
{
  const tBtAddress other{0xFC, 0x58, 0xFA, 0x01, 0x02, 0x03};
  EXPECT_EQ(run("device add 00:1A:7D:DA:71:13 Headset"), "OK");
  EXPECT_EQ(m_module.connectOutcome(kCommandsHeadset), 0);
  // An address that was never added fails with 0x04 by default.
  EXPECT_EQ(m_module.connectOutcome(other), 0x04);
  EXPECT_EQ(run("device fail 00:1A:7D:DA:71:13 0x05"), "OK");
  EXPECT_EQ(m_module.connectOutcome(kCommandsHeadset), 0x05);
  // Asked again to show that scripting one address leaves the other alone.
  EXPECT_EQ(m_module.connectOutcome(other), 0x04);
  EXPECT_EQ(run("device fail 00:1A:7D:DA:71:13 none"), "OK");
  EXPECT_EQ(m_module.connectOutcome(kCommandsHeadset), cBtModuleModel::kNoCompletion);
  // Status 0 takes the script away; the headset was added, so its default is success again.
  EXPECT_EQ(run("device fail 00:1A:7D:DA:71:13 0"), "OK");
  EXPECT_EQ(m_module.connectOutcome(kCommandsHeadset), 0);
  // A failure can be scripted for an address that was never added; 255 is the highest status
  // allowed.
  EXPECT_EQ(run("device fail FC:58:FA:01:02:03 255"), "OK");
  EXPECT_EQ(m_module.connectOutcome(other), 0xFF);
}

// The server is never started: execute() takes the line directly, so no socket is involved.
TEST(BtControlVerb, ReachesTheModuleOnlyOnBoardsThatHaveOne)
{
  cTempDeviceRoot root;
  for (const int kind : {320, 300}) {
    cBoardSimulator board(kind);
    cSimControlServer server(board);
    const std::string reply = server.execute("bt status");
    // Searching backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the status line open.
    if (kind == 320) EXPECT_EQ(reply.rfind("OK power=off", 0), 0u) << reply;
    else EXPECT_EQ(reply, "ERR no Bluetooth module on this board");
  }
}
