// The bridge over boardctl on the simulated board: bring-up, identity, version report, and
// requests that reach the board's models.
#include "app/bridge/cBoardCtl.h"

#include "platform/board/sim/cBoardSimulator.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

namespace {

// The bridge's state is static and outlives a test, so each test starts by clearing it and ends by
// stopping the worker, while the simulated board still exists.
class BridgeOnBoard : public testing::Test {
protected:
  void SetUp() override
  {
    cBoardCtl::resetForTest();
    ASSERT_TRUE(m_board.start());
  }
  void TearDown() override { cBoardCtl::getInstance(false); }

  cTempDeviceRoot m_root;
  cBoardSimulator m_board{320};
  cLogCapture m_log;
};

// The report makes the one hardware query; the later call is answered from the cache, which the
// count of 1 for the log line proves.
TEST_F(BridgeOnBoard, StartsCachesTheIdentityAndReportsTheVersion)
{
  ASSERT_TRUE(cBoardCtl::_init());
  report_sys_ver();
  uint16_t board = 0;
  EXPECT_TRUE(cBoardCtl::getCachedHardware(&board, nullptr));
  EXPECT_EQ(board, 320);
  EXPECT_EQ(cBoardCtl::cachedBoardKind(), eBoardKindBt);
  EXPECT_EQ(cBoardCtl::getInstance(true).boardKind(), 2);
  EXPECT_EQ(m_log.count("cBoardCtl::getCachedHardware: shBoard=320"), 1u);
  EXPECT_TRUE(m_log.contains("userGetHardware: shBoard = 320, shSTM = "));
  EXPECT_TRUE(m_log.contains("report_sys_ver: userGetver returned 320."));
  EXPECT_TRUE(m_log.contains("Internal app version: 301.1.4901"));
  // The board's identity block is the 13-character serial field.
  char serial[14];
  // Accepts a real serial (1) and the unset one (0); only a failed read gives -1.
  EXPECT_GE(cBoardCtl::GetFullSerialNumber(serial), 0);
}

TEST_F(BridgeOnBoard, RequestsReachTheBoard)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  // Tries both states, so an answer that never changes would fail.
  for (bool plugged : {true, false}) {
    m_board.jacks().plugHeadphones(plugged);
    m_board.jacks().plugLineIn(plugged);
    EXPECT_EQ(bridge.audioIsPhoneJack(), plugged);
    EXPECT_EQ(IsLineInJackPlugged(), plugged);
  }

  // Preset to all ones so that a status left unwritten shows.
  DWORD status = 0xFFFFFFFF;
  EXPECT_EQ(bridge.powerGetstatus(&status), &status);
  EXPECT_NE(status, 0xFFFFFFFFu);
}

// A request does not restart a stopped bridge: it returns false and the LED count stays the same.
TEST_F(BridgeOnBoard, StopThenNoRequestReachesTheBoard)
{
  cBoardCtl& bridge = cBoardCtl::getInstance(true);
  cBoardCtl::getInstance(false);
  const size_t ledsBefore = m_board.mcu().countOf(cMcuPeer::eLed);
  EXPECT_FALSE(bridge.userSetled(true));
  EXPECT_EQ(m_board.mcu().countOf(cMcuPeer::eLed), ledsBefore);
}

}  // namespace
