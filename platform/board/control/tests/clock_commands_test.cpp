// The simulated microcontroller's clock and alarm through the "clock" commands: its clock runs
// at the program's pace, "clock set" reports the new time to the program, and the armed alarm
// goes off when the clock enters its minute (not when armed inside it, not once cleared).
#include "platform/board/control/cSimControlServer.h"

#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "platform/clock/slow_build.h"
#include "testsupport/cSimControl.h"
#include "testsupport/cTempDeviceRoot.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace {

// A board with its control socket; the test stands at the program's end of the link.
class ClockCommands : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A simulated minute passes in a little over a host second.
    clock_set_time_scale(50);
    ASSERT_TRUE(board.start());
    const std::string socketPath = root.root() + "/sim.sock";
    ASSERT_TRUE(server.start(socketPath));
    ASSERT_TRUE(client.connect(socketPath));
    link = ::open(board.mcu().ttyPath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(link, 0);
    termios mode{};
    tcgetattr(link, &mode);
    cfmakeraw(&mode);
    tcsetattr(link, TCSANOW, &mode);
  }
  void TearDown() override
  {
    if (link >= 0) ::close(link);
    clock_set_time_scale(1);
  }

  void programSends(uint8_t code, const std::vector<uint8_t>& data = {})
  {
    const std::vector<uint8_t> frame = cMcuPeer::frame(code, data);
    ASSERT_EQ(::write(link, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
  }

  // Reads what the link received until `done` holds or the bound (host time) passed.
  bool readUntil(const std::function<bool()>& done, std::chrono::milliseconds bound = std::chrono::seconds(10))
  {
    const auto deadline = std::chrono::steady_clock::now() + clock_host_bound(bound);
    while (!done()) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      pollfd fd{link, POLLIN, 0};
      if (::poll(&fd, 1, 20) <= 0) continue;
      uint8_t buffer[256];
      const ssize_t n = ::read(link, buffer, sizeof(buffer));
      if (n > 0) received.insert(received.end(), buffer, buffer + n);
    }
    return true;
  }

  bool got(const std::vector<uint8_t>& frame) const
  {
    return std::search(received.begin(), received.end(), frame.begin(), frame.end()) != received.end();
  }

  // The board's clock has reached `text` ("YYYY-MM-DD hh:mm:ss", compared as text).
  bool clockReached(const std::string& text)
  {
    const std::string reply = client.command("clock now");
    return reply.size() > 3 && reply.substr(3) >= text;
  }

  // The board's clock ("clock now") in seconds, its time read as UTC; none on a bad reply.
  std::optional<std::time_t> boardSeconds()
  {
    const std::string reply = client.command("clock now");
    std::tm parts{};
    if (reply.rfind("OK ", 0) != 0 || ::strptime(reply.c_str() + 3, "%Y-%m-%d %H:%M:%S", &parts) == nullptr)
      return std::nullopt;
    return ::timegm(&parts);
  }

  // Arms the alarm as boardctl does and waits until the board holds it ("clock alarm").
  void arm(uint8_t hour, uint8_t minute, const std::string& shown)
  {
    programSends(cMcuPeer::eSetAlarm, {hour, minute});
    ASSERT_TRUE(readUntil([&] { return client.command("clock alarm") == "OK " + shown; }));
  }

  cTempDeviceRoot root;
  cBoardSimulator board{320};
  cSimControlServer server{board};
  cSimControl client;
  int link = -1;
  std::vector<uint8_t> received;
  const std::vector<uint8_t> alarmFrame = cMcuPeer::frame(cMcuPeer::eAlarm);
};

TEST_F(ClockCommands, SetReportsTheTimeAndTheClockRunsOn)
{
  ASSERT_EQ(client.command("clock set 2031-06-15 06:59:58"), "OK");
  // Sunday (0) 15 June 2031, as the answer to a time query carries it.
  EXPECT_TRUE(readUntil([this] { return got(cMcuPeer::frame(cMcuPeer::eTime, {6, 59, 58, 15, 6, 31, 0})); }));
  EXPECT_TRUE(readUntil([this] { return clockReached("2031-06-15 07:00:01"); }));
  EXPECT_EQ(client.command("clock set 2031-02-30 10:00:00"), "ERR bad argument");
  EXPECT_EQ(client.command("clock now please"), "ERR bad argument");
  EXPECT_EQ(client.command("clock wind"), "ERR unknown clock command");
}

TEST_F(ClockCommands, TheArmedAlarmGoesOffWhenTheClockEntersItsMinute)
{
  EXPECT_EQ(client.command("clock alarm"), "OK none");
  ASSERT_NO_FATAL_FAILURE(arm(7, 0, "07:00"));
  ASSERT_EQ(client.command("clock set 2031-06-15 06:59:57"), "OK");
  ASSERT_TRUE(readUntil([this] { return got(alarmFrame); }));
  EXPECT_TRUE(clockReached("2031-06-15 07:00:00"));
  EXPECT_EQ(client.command("clock alarm"), "OK 07:00") << "a daily alarm stays armed";
}

TEST_F(ClockCommands, AnAlarmArmedInsideItsMinuteOrClearedStaysQuiet)
{
  ASSERT_EQ(client.command("clock set 2031-06-15 07:00:30"), "OK");
  ASSERT_NO_FATAL_FAILURE(arm(7, 0, "07:00"));
  ASSERT_TRUE(readUntil([this] { return clockReached("2031-06-15 07:01:01"); }));
  EXPECT_FALSE(got(alarmFrame)) << "armed inside its minute, it waits for the next day";

  ASSERT_NO_FATAL_FAILURE(arm(7, 2, "07:02"));
  programSends(cMcuPeer::eClearAlarm);
  ASSERT_TRUE(readUntil([this] { return client.command("clock alarm") == "OK none"; }));
  ASSERT_TRUE(readUntil([this] { return clockReached("2031-06-15 07:02:02"); }));
  EXPECT_FALSE(got(alarmFrame));
}

// "clock scale" changes the program's pace at run time: the clock goes on from where it stood
// (the board's clock, which counts the program's ticks, does not jump either way) and runs at
// the new pace after it.
TEST_F(ClockCommands, ScaleChangesThePaceAndTheClockGoesOnFromWhereItStood)
{
  const std::time_t setAt = 1939273200;  // 2031-06-15 07:00:00
  for (const unsigned scale : {1000u, 1u}) {
    const auto hostBefore = std::chrono::steady_clock::now();
    const unsigned before = clock_time_scale();
    ASSERT_EQ(client.command("clock set 2031-06-15 07:00:00"), "OK");
    ASSERT_EQ(client.command("clock scale " + std::to_string(scale)), "OK");
    EXPECT_EQ(clock_time_scale(), clock_scale_for_build(scale));
    const std::optional<std::time_t> seen = boardSeconds();
    const auto hostSpan = std::chrono::steady_clock::now() - hostBefore;
    ASSERT_TRUE(seen.has_value());
    // At most the host span at the faster of the two scales can have passed on the board.
    const auto most = std::chrono::duration_cast<std::chrono::seconds>(
                          hostSpan * std::max(before, clock_time_scale())).count() + 1;
    EXPECT_GE(*seen, setAt) << "to scale " << scale;
    EXPECT_LE(*seen, setAt + most) << "to scale " << scale;
  }

  // The new pace holds: an hour of the board's clock passes well within the bound at 100000,
  // where the scale of 1 just left would need an hour of host time.
  ASSERT_EQ(client.command("clock scale 100000"), "OK");
  EXPECT_EQ(clock_time_scale(), clock_scale_for_build(100000));
  EXPECT_TRUE(readUntil([this] { return clockReached("2031-06-15 08:00:01"); }));

  const unsigned kept = clock_time_scale();
  for (const char* bad : {"clock scale", "clock scale 0", "clock scale 100001", "clock scale -4", "clock scale 12x",
                          "clock scale 1 2", "clock scale  7", "clock scale 4294967297"}) {
    EXPECT_EQ(client.command(bad), "ERR bad argument") << bad;
    EXPECT_EQ(clock_time_scale(), kept) << bad;
  }
}

}  // namespace
