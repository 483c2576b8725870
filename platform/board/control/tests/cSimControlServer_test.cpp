/*
 * Tests the control server from both of its ends: a client sends text commands over the socket,
 * while the test plays the program on the microcontroller's serial link. The fixture starts the
 * board, then the server, then the client, and last opens the link. A command is checked by its
 * reply together with the frame that reaches the link or the state of the board's models. In the
 * other direction, frames written to the link have to show up as events or in the answers to
 * queries. The key word and time parsers are tested on their own, without a board.
 */
#include "platform/board/control/cSimControlServer.h"

#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/slow_build.h"
#include "testsupport/cSimControl.h"
#include "testsupport/cTempDeviceRoot.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>

namespace {

// A board with its control socket and a connected client; the test stands at the program's
// end of the microcontroller link through the pseudo-terminal's slave side.
class SimControl : public ::testing::Test {
protected:
  // Each step needs the one before: the client needs a listening socket, and the terminal's path
  // is asked of a started board. A failed assertion here keeps the test body from running.
  void SetUp() override
  {
    ASSERT_TRUE(board.start());
    socketPath = root.root() + "/sim.sock";
    ASSERT_TRUE(server.start(socketPath));
    ASSERT_TRUE(client.connect(socketPath));
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process.
    link = ::open(board.mcu().ttyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(link, 0);
    termios mode{};
    tcgetattr(link, &mode);
    // Without raw mode the terminal would hold input back until a newline, translate some bytes
    // and echo what arrives, which would spoil binary frames.
    cfmakeraw(&mode);
    tcsetattr(link, TCSANOW, &mode);
  }
  void TearDown() override
  {
    // TearDown also runs after a failed SetUp, when the link may never have been opened.
    if (link >= 0) ::close(link);
  }

  // Whether the program's side receives exactly this frame within a bound.
  bool linkReceives(const std::vector<uint8_t>& frame)
  {
    // A read may return part of a frame or several at once, so the bytes are collected and
    // searched as a whole. The buffer lasts for one call: whatever was read along with the frame
    // is gone for the next call.
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(std::chrono::seconds(10));
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::search(got.begin(), got.end(), frame.begin(), frame.end()) != got.end()) return true;
      pollfd fd{link, POLLIN, 0};
      // Waiting in slices of 100 ms brings the loop back to its deadline even when nothing
      // arrives.
      if (::poll(&fd, 1, 100) <= 0) continue;
      uint8_t buffer[256];
      const ssize_t n = ::read(link, buffer, sizeof(buffer));
      if (n > 0) got.insert(got.end(), buffer, buffer + n);
    }
    return false;
  }

  // Sends a frame without payload. A failed assertion ends just this helper; the calling test
  // carries on, marked as failed.
  void programSends(uint8_t code)
  {
    const std::vector<uint8_t> frame = cMcuPeer::frame(code);
    ASSERT_EQ(::write(link, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }

  // The order of the members matters: the server refers to the board, and destruction runs
  // backwards, so the client goes first and the directory with the socket last.
  cTempDeviceRoot root;
  cBoardSimulator board{320};
  cSimControlServer server{board};
  cSimControl client;
  std::string socketPath;
  int link = -1;
};

}  // namespace

// The words of combined keys are joined bit by bit: function is 0x8000 and play 0x0001, which
// gives 0x8001. Names are case-sensitive, and an empty part, as in "stop+", voids the whole
// combination.
TEST(SimKeyWord, NamesAndCombinations)
{
  const struct {
    const char* names;
    std::optional<uint16_t> word;
  } cases[] = {
      {"stop", 0x1000},  {"function+play", 0x8001}, {"up+down", 0x0088}, {"sleep", 0x0800},
      {"", std::nullopt}, {"stop+", std::nullopt},  {"Stop", std::nullopt}, {"menu", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sim_key_word(c.names), c.word) << c.names;
}

// The key word travels low byte first: function+stop is 0x9000 and arrives as 0x00, 0x90. A
// release is sent as the word 0.
TEST_F(SimControl, KeysReachTheProgramAsKeyWords)
{
  EXPECT_EQ(client.command("press function+stop"), "OK");
  EXPECT_TRUE(linkReceives(cMcuPeer::frame(cMcuPeer::eKeyWord, {0x00, 0x90})));
  EXPECT_EQ(client.command("release"), "OK");
  EXPECT_TRUE(linkReceives(cMcuPeer::frame(cMcuPeer::eKeyWord, {0x00, 0x00})));
  EXPECT_EQ(client.command("hold play 10"), "OK");
  EXPECT_TRUE(linkReceives(cMcuPeer::frame(cMcuPeer::eKeyWord, {0x01, 0x00})));
}

TEST_F(SimControl, ScriptsDisksJacksAndSupply)
{
  EXPECT_EQ(client.command("card insert"), "OK");
  EXPECT_NE(board.storage().card(), nullptr);
  EXPECT_EQ(client.command("card remove"), "OK");
  EXPECT_EQ(board.storage().card(), nullptr);

  const std::string usb = client.command("usb insert My Disk");
  ASSERT_EQ(usb.rfind("OK DSK", 0), 0u) << usb;
  // Cutting off the three characters of "OK " leaves the disk's name, by which it is removed.
  EXPECT_EQ(client.command("usb remove " + usb.substr(3)), "OK");
  // The same name a second time shows that the first removal really took the disk away.
  EXPECT_EQ(client.command("usb remove " + usb.substr(3)), "ERR no such disk");

  EXPECT_EQ(client.command("jack headphones on"), "OK");
  EXPECT_TRUE(board.jacks().headphones());
  // A jack's state may be given as 1 as well as on.
  EXPECT_EQ(client.command("jack linein 1"), "OK");
  EXPECT_TRUE(board.jacks().lineIn());
  EXPECT_EQ(client.command("charger 1 1"), "OK");
  // With both arguments at 1 the two lowest bits of the power byte have to be set.
  EXPECT_EQ(board.charger().powerByte() & 0x03, 0x03);
}

TEST_F(SimControl, GaugeSetsChargeVoltageAndCurrentOfTheFuelGauge)
{
  // Register units: 1/256 %, 0.078125 mV, 0.15625 mA.
  EXPECT_EQ(client.command("gauge 15 3600"), "OK");
  EXPECT_EQ(board.gauge().reg(cMax17055Model::kRepSOC), 15 * 256);
  // One millivolt is 12.8 units, written as 128 / 10 to stay in whole numbers: 3600 mV gives
  // 46080.
  EXPECT_EQ(board.gauge().reg(cMax17055Model::kVCell), 3600 * 128 / 10);
  // The command gave no current, which counts as 0.
  EXPECT_EQ(board.gauge().reg(cMax17055Model::kCurrent), 0);
  EXPECT_EQ(client.command("gauge 100 4150 250"), "OK");
  EXPECT_EQ(board.gauge().reg(cMax17055Model::kRepSOC), 100 * 256);
  // One milliamp is 6.4 units, so 250 mA gives 1600.
  EXPECT_EQ(board.gauge().reg(cMax17055Model::kCurrent), 250 * 32 / 5);
}

TEST_F(SimControl, RefusesWhatItDoesNotKnow)
{
  const struct {
    const char* line;
    const char* reply;
  } cases[] = {
      {"", "ERR empty command"},          {"dance", "ERR unknown command"},
      {"press nose", "ERR unknown key"},  {"hold stop soon", "ERR bad argument"},
      {"jack ear on", "ERR bad argument"}, {"jack headphones maybe", "ERR bad argument"},
      {"battery -5", "ERR bad argument"}, {"usb insert", "ERR bad argument"},
      {"gauge 101 3800", "ERR bad argument"}, {"gauge 50", "ERR bad argument"},
      {"gauge 50 0", "ERR bad argument"},  {"gauge 50 3800 much", "ERR bad argument"},
      {"query weather", "ERR bad argument"},
  };
  for (const auto& c : cases) EXPECT_EQ(client.command(c.line), c.reply) << c.line;
  // After all the refusals the connection still answers, and no power-off has been counted.
  EXPECT_EQ(client.command("query poweroff"), "OK 0");
}

TEST_F(SimControl, PowerOffIsAnnouncedAndHandedToTheProgram)
{
  // Atomic because the handler may be called on another thread than the one that reads the count.
  std::atomic<int> handled{0};
  server.setPowerOffHandler([&handled] { ++handled; });
  programSends(cMcuPeer::eSleep);
  // The frame crosses the link on its own time, so the test waits for the event before it asks for
  // the count.
  EXPECT_TRUE(client.waitEvent("sleep"));
  EXPECT_EQ(client.command("query sleep"), "OK 1");
  // Sleep is announced and counted but does not call the power-off handler.
  EXPECT_EQ(handled.load(), 0);

  programSends(cMcuPeer::ePowerOff);
  EXPECT_TRUE(client.waitEvent("poweroff"));
  EXPECT_EQ(client.command("query poweroff"), "OK 1");
  EXPECT_EQ(handled.load(), 1);
}

// Weekdays count from Sunday as 0, so 2026-12-13 gives 0. Refused are days, months and hours that
// don't exist, a missing time, trailing text and also a real date before 2000.
TEST(SimParseTime, DatesThatExistWithTheirWeekday)
{
  const struct {
    const char* text;
    bool valid;
    WORD weekday;
  } cases[] = {
      {"2026-12-13 23:59:58", true, 0}, {"2024-02-29 00:00:00", true, 4}, {"2000-01-01 12:30:00", true, 6},
      {"2023-02-29 10:00:00", false, 0}, {"2026-13-01 10:00:00", false, 0}, {"2026-12-13 24:00:00", false, 0},
      {"1999-12-31 10:00:00", false, 0}, {"2026-12-13", false, 0},          {"2026-12-13 10:00:00x", false, 0},
  };
  for (const auto& c : cases) {
    const std::optional<SYSTEMTIME> time = sim_parse_time(c.text);
    // Ends the test at the first mismatch. The weekday in a refused row is a filler and is not
    // compared.
    ASSERT_EQ(time.has_value(), c.valid) << c.text;
    if (time) {
      EXPECT_EQ(time->wDayOfWeek, c.weekday) << c.text;
    }
  }
}

TEST_F(SimControl, TheClockIsSetForTheNextQueryAndPushedTimesAreReported)
{
  EXPECT_EQ(client.command("time 2026-12-12 09:08:07"), "OK");
  programSends(cMcuPeer::eTimeQuery);
  // The payload is hour, minute, second, day, month, year less 2000 and weekday; 6 is a Saturday.
  EXPECT_TRUE(linkReceives(cMcuPeer::frame(cMcuPeer::eTime, {9, 8, 7, 12, 12, 26, 6})));
  EXPECT_EQ(client.command("time tomorrow"), "ERR bad argument");

  EXPECT_EQ(client.command("query pushtime"), "OK none");
  // Built by hand because programSends() carries no payload.
  const std::vector<uint8_t> push = cMcuPeer::frame(cMcuPeer::ePushTime, {23, 5, 1, 13, 12, 26, 0});
  ASSERT_EQ(::write(link, push.data(), push.size()), static_cast<ssize_t>(push.size()));
  // Waits until the board has taken the frame in; otherwise the query could overtake it and still
  // answer "none".
  ASSERT_TRUE(board.mcu().waitForCount(cMcuPeer::ePushTime, 1, 10000));
  EXPECT_EQ(client.command("query pushtime"), "OK 2026-12-13 23:05:01");
}

// The board's clock as VOCAMOR_SIM_TIME sets it when the server starts.
class SimControlStartTime : public SimControl {
protected:
  // The variable has to be set before the server starts, which is when it is read. It is removed
  // again even if the base SetUp fails, since an assertion there returns to this function.
  void SetUp() override
  {
    ::setenv("VOCAMOR_SIM_TIME", "2025-03-01 10:20:30", 1);
    SimControl::SetUp();
    ::unsetenv("VOCAMOR_SIM_TIME");
  }
};

TEST_F(SimControlStartTime, TheStartTimeComesFromTheEnvironment)
{
  programSends(cMcuPeer::eTimeQuery);
  EXPECT_TRUE(linkReceives(cMcuPeer::frame(cMcuPeer::eTime, {10, 20, 30, 1, 3, 25, 6})));

  ::setenv("VOCAMOR_SIM_TIME", "yesterday", 1);
  // A second server on the same board, with a socket path of its own, so that the unreadable time
  // is what makes the start fail.
  cSimControlServer other{board};
  EXPECT_FALSE(other.start(root.root() + "/other.sock"));
  ::unsetenv("VOCAMOR_SIM_TIME");
}
