// The bridge's protocol against a scripted board: serialisation and its lock log, slow
// requests, a failed bring-up, the pass-through memory, the wake wait and the version text.
#include "app/bridge/cBoardCtl.h"

#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// What the scripted board does; the calls below read it.
struct ScriptedBoard {
  std::atomic<bool> initOk{true};
  std::atomic<int> initCalls{0};
  std::atomic<uint32_t> jackDelayMs{0};
  std::atomic<bool> jackEntered{false};
  std::atomic<bool> jackHeld{false};  // the line-in request waits until the test lets it go
  std::atomic<int> passThroughCalls{0};
  std::atomic<bool> passThroughOk{true};
  std::atomic<int> intDiskFailures{0};
  std::atomic<int> intDiskCalls{0};
  std::atomic<int> powerOffs{0};
  std::string version = "320.0001.0042.ABCDEFGHIJKLM";
};

ScriptedBoard g_board;

template <typename Predicate>
bool waitFor(Predicate predicate)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!predicate()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

int fakeInit(void (*)(int, int), void (*)(int, const char*), int)
{
  ++g_board.initCalls;
  return g_board.initOk ? 1 : 0;
}
int fakeDeinit() { return 1; }
int fakeGetver(char* buffer, int size)
{
  std::snprintf(buffer, size_t(size), "%s", g_board.version.c_str());
  return 1;
}
int fakeLineIn()
{
  // Read before the entry is announced: a test that saw the entry may change the figure.
  const uint32_t delayMs = g_board.jackDelayMs;
  g_board.jackEntered = true;
  waitFor([] { return !g_board.jackHeld; });
  Sleep(delayMs);
  return 1;
}
int fakePassThrough(int)
{
  ++g_board.passThroughCalls;
  return g_board.passThroughOk ? 1 : 0;
}
int fakeSleep() { return 1; }

int fakePowerOff()
{
  ++g_board.powerOffs;
  return 1;
}
int fakePhoneJack() { return 1; }
int fakeIntDisk(char* buffer, int size)
{
  ++g_board.intDiskCalls;
  std::snprintf(buffer, size_t(size), "Internal Card");
  if (g_board.intDiskFailures > 0) {
    --g_board.intDiskFailures;
    return 0;
  }
  return 1;
}
void fakeHardware(short* board, short* firmware)
{
  *board = 320;
  *firmware = 17;
}

// Whether the thread sleeps in the kernel; a caller of the bridge sleeps only on its lock.
bool sleepsInKernel(pid_t tid)
{
  std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
  const std::string text{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
  const size_t nameEnd = text.rfind(')');
  return nameEnd != std::string::npos && text.compare(nameEnd, 4, ") S ") == 0;
}

BoardCtlCalls scriptedCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = fakeInit;
  calls.user_deinit = fakeDeinit;
  calls.user_getver = fakeGetver;
  calls.user_getHardware = fakeHardware;
  calls.audio_IsLineInJack = fakeLineIn;
  calls.audio_SetPassThrough = fakePassThrough;
  calls.power_sleep = fakeSleep;
  calls.power_off = fakePowerOff;
  calls.audio_IsPhoneJack = fakePhoneJack;
  calls.user_GetIntDisk = fakeIntDisk;
  return calls;
}

class BridgeProtocol : public testing::Test {
protected:
  BridgeProtocol()
  {
    clock_set_time_scale(50);
    g_board.~ScriptedBoard();
    new (&g_board) ScriptedBoard;
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
  }
  ~BridgeProtocol() override
  {
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  // The number in the first logged line that matches the pattern; none when no line does.
  std::optional<unsigned long> loggedNumber(const char* pattern) const
  {
    const std::regex expression(pattern);
    std::smatch match;
    for (const cLogCapture::Line& line : m_log.lines()) {
      if (std::regex_search(line.text, match, expression)) return std::stoul(match[1]);
    }
    return std::nullopt;
  }

  BoardCtlCalls m_calls = scriptedCalls();
  cLogCapture m_log;
};

TEST_F(BridgeProtocol, SecondCallerWaitsForTheWholeRequestAndNamesTheFirst)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  g_board.jackHeld = true;
  g_board.jackDelayMs = 1500;
  std::atomic<DWORD> firstTid{0};
  std::thread first([&] {
    firstTid = GetCurrentThreadId();
    EXPECT_TRUE(IsLineInJackPlugged());
  });
  EXPECT_TRUE(waitFor([] { return g_board.jackEntered.load(); }));
  std::atomic<pid_t> secondTid{0};
  std::thread second([&] {
    secondTid = gettid();
    EXPECT_TRUE(bridge.audioIsPhoneJack());
  });
  // The board's 1500 ms begin only once the second caller sleeps on the bridge, so it waits
  // all of them however late the host ran it.
  EXPECT_TRUE(waitFor([&] { return secondTid != 0 && sleepsInKernel(secondTid); }));
  g_board.jackHeld = false;
  first.join();
  second.join();

  const auto waitedMs = loggedNumber(R"(cBoardCtl::audioIsPhoneJack locked after (\d+) ms)");
  ASSERT_TRUE(waitedMs.has_value());
  EXPECT_GE(*waitedMs, 1500u);
  char expected[128];
  std::snprintf(expected, sizeof expected, "Previous tid 0x%8.8x, prev func cBoardCtl::audioIsLineInJack",
                unsigned(firstTid.load()));
  EXPECT_TRUE(m_log.contains(expected));
}

TEST_F(BridgeProtocol, SlowRequestIsLoggedInWholeSeconds)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  // Half a second past the whole, where rounding and cutting differ.
  g_board.jackDelayMs = 7500;
  const uint32_t asked = GetTickCount();
  EXPECT_TRUE(bridge.audioIsLineInJack());
  const uint32_t answered = GetTickCount();
  // The worker logs after it answered.
  const char* const pattern = R"(Function eFunc_audio_IsLineInJack took (\d+) seconds!)";
  std::optional<unsigned long> seconds;
  ASSERT_TRUE(waitFor([&] { return (seconds = loggedNumber(pattern)).has_value(); }));
  // The worker times the request within the call and no shorter than the board took; a loaded
  // host may stretch it, never shrink it.
  EXPECT_GE(*seconds, 7u);
  EXPECT_LE(*seconds, (answered - asked) / 1000);
}

TEST_F(BridgeProtocol, FailedBringUpFailsEveryRequestAtOnceWithoutRetry)
{
  g_board.initOk = false;
  EXPECT_FALSE(cBoardCtl::_init());
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  cBoardCtl::getInstance(true);
  EXPECT_EQ(g_board.initCalls, 1);

  char text[64] = "";
  DWORD status = 77;
  EXPECT_FALSE(bridge.userGetver(text, sizeof text));
  EXPECT_FALSE(bridge.userSetled(true));
  EXPECT_FALSE(bridge.audioSetPassThrough(true));
  EXPECT_EQ(bridge.fmradioSetfreq(10200), 0);
  EXPECT_EQ(*bridge.powerGetstatus(&status), 0u);
  EXPECT_FALSE(cBoardCtl::getCachedHardware(nullptr, nullptr));
  EXPECT_EQ(cBoardCtl::cachedBoardKind(), eBoardKindBasic);
  EXPECT_EQ(g_board.passThroughCalls, 0);

  // Another thread is not kept waiting by the dead bridge.
  std::thread other([&] { EXPECT_FALSE(bridge.audioIsLineInJack()); });
  other.join();
  cBoardCtl::getInstance(false);
}

TEST_F(BridgeProtocol, PassThroughIsSentOnlyWhenTheStateChanges)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  EXPECT_TRUE(bridge.audioSetPassThrough(false));
  EXPECT_TRUE(bridge.audioSetPassThrough(false));
  EXPECT_EQ(g_board.passThroughCalls, 1);

  g_board.passThroughOk = false;
  EXPECT_FALSE(bridge.audioSetPassThrough(true));
  EXPECT_FALSE(bridge.audioSetPassThrough(true));
  EXPECT_EQ(g_board.passThroughCalls, 3);
}

TEST_F(BridgeProtocol, SleepReturnsOnlyWhenTheInternalDiskIsBack)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  g_board.intDiskFailures = 3;
  const uint32_t before = GetTickCount();
  EXPECT_TRUE(bridge.powerSleep());
  EXPECT_EQ(g_board.intDiskCalls, 4);
  EXPECT_GE(GetTickCount() - before, 300u);
}

TEST_F(BridgeProtocol, WhatMustEndBeforeThePowerGoesRunsBeforeTheBoardIsAsked)
{
  // The board ends the process as it cuts the power: nothing runs after the request.
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  std::vector<int> powerOffsSeen;
  cBoardCtl::setBeforePowerOff([&powerOffsSeen] { powerOffsSeen.push_back(g_board.powerOffs); });
  EXPECT_TRUE(bridge.powerOff());
  EXPECT_TRUE(bridge.powerOff());
  cBoardCtl::setBeforePowerOff(nullptr);
  EXPECT_TRUE(bridge.powerOff());
  EXPECT_EQ(powerOffsSeen, (std::vector<int>{0, 1}));
  EXPECT_EQ(g_board.powerOffs, 3);
}

TEST_F(BridgeProtocol, SleepWaitForTheDiskIsBoundedOnADeadBridge)
{
  g_board.initOk = false;
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  g_board.intDiskFailures = 1000000;
  EXPECT_FALSE(bridge.powerSleep());
  EXPECT_TRUE(m_log.contains("internal disk not back"));
}

TEST_F(BridgeProtocol, VersionTextGivesSerialAndChecklist)
{
  struct Case {
    const char* version;
    int full;
    const char* shortSerial;
    unsigned checklist;
    const char* line;
  };
  const Case cases[] = {
      {"320.0001.0042.ABCDEFGHIJKLM", 1, "HIJKL", 42, "GetShortSerialNumber succeeded, short_sn=HIJKL"},
      {"320.0001.0042", -1, "", 42, "userGetver() returned incorrect string"},
      {"320.0001.0042.ABCDEFGHIJKL", -1, "", 42, "incorrect length (=12) of string 'ABCDEFGHIJKL'"},
      {"320.0001.0007.9999999999999", 0, "", 7, "GetFullSerialNumber: 9999999999999"},
      {"abc", -1, "", 0, "cBoardCtl::GetCabNumericVer: userGetver() returned incorrect string 'abc'"},
  };
  cBoardCtl::getInstance(true);
  for (const Case& c : cases) {
    m_log.clear();
    g_board.version = c.version;
    std::string shortSerial;
    EXPECT_EQ(cBoardCtl::GetShortSerialNumber(shortSerial), c.full) << c.version;
    EXPECT_EQ(shortSerial, c.shortSerial) << c.version;
    EXPECT_EQ(cBoardCtl::GetCabNumericVer(), c.checklist) << c.version;
    EXPECT_TRUE(m_log.contains(c.line)) << c.version;
  }
  char full[14];
  g_board.version = "320.0001.0042.ABCDEFGHIJKLM";
  EXPECT_EQ(cBoardCtl::GetFullSerialNumber(full), 1);
  EXPECT_STREQ(full, "ABCDEFGHIJKLM");
}

TEST(BridgeNames, BoardKindsAndFunctionNames)
{
  const std::pair<unsigned, eBoardKind> kinds[] = {
      {0, eBoardKindBasic}, {299, eBoardKindBasic}, {300, eBoardKindMiddle}, {319, eBoardKindMiddle}, {320, eBoardKindBt}};
  for (const auto& [board, kind] : kinds) EXPECT_EQ(board_kind_of(board), kind) << board;
  EXPECT_STREQ(cBoardCtl::funcName(eFunc_audio_UpdateVolume), "eFunc_audio_UpdateVolume");
  EXPECT_STREQ(cBoardCtl::funcName(37), "eFunc_nfcGetBtLabel");
  EXPECT_STREQ(cBoardCtl::funcName(10), "?");
  EXPECT_STREQ(cBoardCtl::funcName(38), "?");
}

}  // namespace
