// The bridge's protocol against a scripted board: serialisation and its lock log, slow
// requests, a failed bring-up, the pass-through memory, the wake wait and the version text.
#include "app/bridge/cBoardCtl.h"

#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace {

// What the scripted board does; the calls below read it.
struct ScriptedBoard {
  std::atomic<bool> initOk{true};
  std::atomic<int> initCalls{0};
  std::atomic<uint32_t> jackDelayMs{0};
  std::atomic<bool> jackEntered{false};
  std::atomic<int> passThroughCalls{0};
  std::atomic<bool> passThroughOk{true};
  std::atomic<int> intDiskFailures{0};
  std::atomic<int> intDiskCalls{0};
  std::string version = "320.0001.0042.ABCDEFGHIJKLM";
};

ScriptedBoard g_board;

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
  g_board.jackEntered = true;
  Sleep(g_board.jackDelayMs);
  return 1;
}
int fakePassThrough(int)
{
  ++g_board.passThroughCalls;
  return g_board.passThroughOk ? 1 : 0;
}
int fakeSleep() { return 1; }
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
  calls.audio_IsPhoneJack = fakePhoneJack;
  calls.user_GetIntDisk = fakeIntDisk;
  return calls;
}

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

  BoardCtlCalls m_calls = scriptedCalls();
  cLogCapture m_log;
};

TEST_F(BridgeProtocol, SecondCallerWaitsForTheWholeRequestAndNamesTheFirst)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  g_board.jackDelayMs = 1500;
  std::atomic<DWORD> firstTid{0};
  std::thread first([&] {
    firstTid = GetCurrentThreadId();
    EXPECT_TRUE(IsLineInJackPlugged());
  });
  ASSERT_TRUE(waitFor([] { return g_board.jackEntered.load(); }));
  g_board.jackDelayMs = 0;
  EXPECT_TRUE(bridge.audioIsPhoneJack());
  first.join();
  char expected[128];
  std::snprintf(expected, sizeof expected, "cBoardCtl::audioIsPhoneJack locked after");
  EXPECT_TRUE(m_log.contains(expected));
  std::snprintf(expected, sizeof expected, "Previous tid 0x%8.8x, prev func cBoardCtl::audioIsLineInJack",
                unsigned(firstTid.load()));
  EXPECT_TRUE(m_log.contains(expected));
}

TEST_F(BridgeProtocol, SlowRequestIsLoggedInWholeSeconds)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  g_board.jackDelayMs = 7300;
  EXPECT_TRUE(bridge.audioIsLineInJack());
  // The worker logs after it answered.
  EXPECT_TRUE(waitFor([&] { return m_log.contains("Function eFunc_audio_IsLineInJack took 7 seconds!"); }));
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
