#include "boardctl/clb/ClbThread.h"

#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cBoardUserCalls.h"

#include <gtest/gtest.h>

#include <chrono>
#include <utility>
#include <vector>

namespace {

using Call = cBoardUserCalls::Call;

constexpr DWORD kBoundMs = 10000;

using cUserCalls = cBoardUserCalls;

class ClbThread : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    cUserCalls::clear();
    ASSERT_TRUE(clb_start(&cUserCalls::callback));
  }

  void TearDown() override
  {
    stm32Deinit();
    clb_stop();
    m_peer.stop();
  }

  // A key message closes every batch, so the test knows the messages before it were handled.
  static void postMarker() { g_queue.put_message(MESSAGE_STM32, STM32_KEY, 0xFFFF); }

  cBoardLogCapture m_log;
  cMcuPeer m_peer;
};

}  // namespace

TEST_F(ClbThread, KeysSentDuringTheBringUpArriveAfterItInOrder)
{
  ASSERT_TRUE(m_peer.start());
  ASSERT_TRUE(stm32Init(&OnStm32Event));
  // The bring-up holds the mutex: the callback thread may take messages but calls nobody.
  ASSERT_EQ(WaitForSingleObject(hUserMutex, kBoundMs), WAIT_OBJECT_0);
  const uint64_t before = g_queue.posted();
  ASSERT_TRUE(m_peer.sendKeyWord(0x0004));
  ASSERT_TRUE(m_peer.sendKeyWord(0x0000));
  for (uint32_t start = GetTickCount(); g_queue.posted() < before + 2 && GetTickCount() - start < kBoundMs;) {
    WaitForSingleObject(hSTM32RcvEvent, 100);
  }
  ASSERT_EQ(g_queue.posted(), before + 2);
  EXPECT_TRUE(cUserCalls::waitFor(0).empty());
  ASSERT_TRUE(ReleaseMutex(hUserMutex));

  EXPECT_EQ(cUserCalls::waitFor(2), (std::vector<Call>{{_OPERATION_KBD, 4}, {_OPERATION_KBD, 0}}));
}

TEST_F(ClbThread, BatteryVoltageIsReportedOnlyInsideItsWindow)
{
  struct {
    DWORD millivolts;
    bool reported;
  } const readings[] = {{0, false}, {2500, false}, {2501, true}, {3900, true}, {4999, true}, {5000, false}};
  std::vector<Call> expected;
  for (const auto& row : readings) {
    const DWORD word = (row.millivolts << 16) | (151u << 8) | 0x14;
    g_queue.put_message(MESSAGE_PWR, word, 0x14);
    if (row.reported) expected.emplace_back(_OPERATION_PWR, static_cast<int>(word));
  }
  postMarker();
  expected.emplace_back(_OPERATION_KBD, 0xFFFF);
  EXPECT_EQ(cUserCalls::waitFor(expected.size()), expected);
  EXPECT_TRUE(m_log.waitFor("  *** battery procent = 75 %"));
  EXPECT_TRUE(m_log.waitFor("MESSAGE_PWR wParam = 00009714"));
}

TEST_F(ClbThread, WifiDeviceJackAndAlarmMessagesMapToTheirOperations)
{
  struct {
    DWORD id;
    DWORD wParam;
    DWORD lParam;
    std::vector<Call> calls;
  } const cases[] = {
      {MESSAGE_WIFI, 0, 3, {{_OPERATION_WIFI, _DATA_WIFI_SCANNED}}},
      {MESSAGE_WIFI, 1, 5, {{_OPERATION_WIFI, _DATA_WIFI_CONNECTED}}},
      {MESSAGE_WIFI, 1, 7, {{_OPERATION_WIFI, _DATA_AP_CONNECTED}}},
      {MESSAGE_WIFI, 0, 9, {{_OPERATION_WIFI, _DATA_WIFI_NOCONNECT}}},
      {MESSAGE_WIFI, 2, 6, {{_OPERATION_WIFI, _WIFI_WPS_ENABLE}}},
      {MESSAGE_WIFI, 2, 5, {}},
      {MESSAGE_DEVICE, 1, 4, {{_OPERATION_DEVICE, static_cast<int>(0x80000004u)}}},
      {MESSAGE_DEVICE, 0, 4, {{_OPERATION_DEVICE, 4}}},
      {MESSAGE_JACK, 0, 3, {{_OPERATION_JACK, 3}}},
      {MESSAGE_STM32, STM32_ALARM, 0, {{_OPERATION_ALARM, 0}}},
      {MESSAGE_STM32, STM32_POWER_STATUS, 2, {}},
      {1999, 1, 1, {}},
  };
  std::vector<Call> expected;
  for (const auto& row : cases) {
    g_queue.put_message(row.id, row.wParam, row.lParam);
    expected.insert(expected.end(), row.calls.begin(), row.calls.end());
  }
  postMarker();
  expected.emplace_back(_OPERATION_KBD, 0xFFFF);
  EXPECT_EQ(cUserCalls::waitFor(expected.size()), expected);
  // The power byte is kept for the power monitor instead of being reported.
  EXPECT_EQ(g_stm32PowerByte, 2);
}

TEST_F(ClbThread, TheTimeFromTheMicrocontrollerSetsTheLocalTime)
{
  ASSERT_TRUE(m_peer.start());
  m_peer.setTime(SYSTEMTIME{2031, 7, 2, 9, 6, 5, 4, 0});
  ASSERT_TRUE(stm32Init(&OnStm32Event));
  postMarker();
  ASSERT_EQ(cUserCalls::waitFor(1).size(), 1u);
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(now.wYear, 2031);
  EXPECT_EQ(now.wMonth, 7);
  EXPECT_EQ(now.wDay, 9);
}

TEST_F(ClbThread, StopEndsTheThreadAndForgetsTheCallback)
{
  clb_stop();
  EXPECT_EQ(hUserMutex.load(), nullptr);
  EXPECT_EQ(g_userClb.load(), nullptr);
  g_queue.put_message(MESSAGE_JACK, 0, 1);
  // A restart delivers what waits to the new callback only.
  ASSERT_TRUE(clb_start(&cUserCalls::callback));
  postMarker();
  EXPECT_EQ(cUserCalls::waitFor(2), (std::vector<Call>{{_OPERATION_JACK, 1}, {_OPERATION_KBD, 0xFFFF}}));
}
