/*
 * Drives the link and its exports over a pseudo-terminal against a simulated microcontroller that
 * keeps the commands it receives. The peer is started first; a test then opens the link with
 * bringUp, which also lets the exports through, or calls stm32Init itself where the opening or a
 * refusal is the point. Messages travelling back are checked through cLinkEvents and log lines
 * through the capture. They arrive on another thread, so tests wait for them with a bound.
 */
#include "boardctl/stm32/tests/stm32_test_recorder.h"

#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/boardctl/boardctl.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/clock/clock.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <string>

namespace {

constexpr uint32_t kLinkPeerBoundMs = 10000;

// The link against the simulated microcontroller on a pseudo-terminal.
class Stm32Link : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    cLinkEvents::instance().clear();
    ASSERT_TRUE(m_peer.start());
  }

  // The flag is process-wide and must be false again for the next test. The peer stops last, so
  // that the port still has its other end while the link closes.
  void TearDown() override
  {
    g_bInitialized = false;
    stm32Deinit();
    m_peer.stop();
  }

  // Opens the link as the bring-up does and lets the exports through.
  void bringUp()
  {
    ASSERT_TRUE(stm32Init(&cLinkEvents::record));
    g_bInitialized = true;
  }

  cBoardLogCapture m_log;
  cMcuPeer m_peer;
};

}  // namespace

TEST_F(Stm32Link, BoardNumbersGiveTheirHardwareKinds)
{
  // The numbers lie on both sides of each limit: 229 is below the lowest kind and gives 0, 299
  // still counts as 230 and 319 as 300.
  struct {
    uint16_t raw;
    int kind;
  } const boards[] = {{229, 0}, {230, 230}, {299, 230}, {300, 300}, {319, 300}, {320, 320}, {1000, 320}};
  for (const auto& row : boards) {
    m_peer.setRawBoard(row.raw);
    EXPECT_EQ(stm32Init(&cLinkEvents::record), row.kind != 0) << row.raw;
    EXPECT_EQ(stm32HardwareKind(), row.kind) << row.raw;
    // Needed in each round: stm32Init returns true at once on an open link and would not ask for
    // the new board number.
    stm32Deinit();
  }
  // The unknown board refused the link, and said so.
  EXPECT_TRUE(m_log.waitFor("Cannot determine hardware kind"));
}

TEST_F(Stm32Link, InitReadsTheTimeAndTheBoard)
{
  // The fields run year, month, day of week, day, hour, minute, second, millisecond: Monday 17
  // March 2025, 8:30:15.
  m_peer.setTime(SYSTEMTIME{2025, 3, 1, 17, 8, 30, 15, 0});
  m_peer.setFirmware(0x0203);
  bringUp();
  EXPECT_EQ(stm32FirmwareVersion(), 0x0203);
  const SYSTEMTIME time = stm32TimeRecord();
  EXPECT_EQ(time.wYear, 2025);
  EXPECT_EQ(time.wDay, 17);
  EXPECT_EQ(time.wHour, 8);
  EXPECT_EQ(cLinkEvents::instance().eventsOf(STM32_TIME).size(), 1u);
  // 515 is 0x0203 in decimal.
  EXPECT_TRUE(m_log.waitFor("Hardware initialized: kind=320 stm=515"));

  // Exactly the 13 characters without a terminator, so the comparison below must give the length.
  char id[STM32_ID_LENGTH];
  m_peer.setIdentification("KV32012345678");
  ASSERT_EQ(stm32ReadId(id), id);
  EXPECT_EQ(std::string(id, STM32_ID_LENGTH), "KV32012345678");
}

TEST_F(Stm32Link, ADeadOrGarblingMicrocontrollerFailsTheInitWithinItsBound)
{
  // Speeds up program time, so that the wait for the silent peer runs out soon.
  clock_set_time_scale(100);
  m_peer.setSilent(true);
  EXPECT_FALSE(stm32Init(&cLinkEvents::record));
  EXPECT_TRUE(m_log.waitFor("STM32:       [E] Cannot read STM32 time during initialization"));

  m_peer.setSilent(false);
  m_peer.setBadChecksum(true);
  EXPECT_FALSE(stm32Init(&cLinkEvents::record));
  EXPECT_TRUE(m_log.waitFor("Keyboard COM: Error CRC"));
  // The line of the first failure is still in the log, so only a second one proves that this
  // attempt failed the same way.
  EXPECT_TRUE(m_log.waitFor("Cannot read STM32 time during initialization", 2));
}

TEST_F(Stm32Link, TheAlarmExportSetsOrClears)
{
  bringUp();
  EXPECT_EQ(user_setalarm(7, 30, 1), 1);
  const auto set = m_peer.last(cMcuPeer::eSetAlarm);
  ASSERT_TRUE(set.has_value());
  EXPECT_EQ(set->data, (std::vector<uint8_t>{7, 30}));

  // The hour and minute differ from the first call, so the empty data below shows that clearing
  // ignores them.
  EXPECT_EQ(user_setalarm(9, 15, 0), 1);
  EXPECT_EQ(m_peer.countOf(cMcuPeer::eClearAlarm), 1u);
  EXPECT_EQ(m_peer.countOf(cMcuPeer::eSetAlarm), 1u);
  EXPECT_TRUE(m_peer.last(cMcuPeer::eClearAlarm)->data.empty());
}

TEST_F(Stm32Link, PushedTimeAndLedReachTheMicrocontroller)
{
  bringUp();
  SYSTEMTIME now{};
  GetLocalTime(&now);
  EXPECT_EQ(user_pushtime(), 1);
  const auto pushed = m_peer.last(cMcuPeer::ePushTime);
  ASSERT_TRUE(pushed.has_value());
  ASSERT_EQ(pushed->data.size(), 7u);
  // The year travels as its offset from 2000, 25 for 2025. Minutes and seconds are not compared,
  // as they may move on between the two clock readings.
  EXPECT_EQ(pushed->data[5] + 2000, now.wYear);
  EXPECT_EQ(pushed->data[4], now.wMonth);

  EXPECT_EQ(user_setled(0, 2), 1);
  // The LED command is not acknowledged, so the export may return before the peer has read it; the
  // pushed time needs no such wait.
  ASSERT_TRUE(m_peer.waitForCount(cMcuPeer::eLed, 1, kLinkPeerBoundMs));
  EXPECT_EQ(m_peer.last(cMcuPeer::eLed)->data, (std::vector<uint8_t>{0, 2}));
  EXPECT_TRUE(m_log.waitFor("API.CORE:    [V] user_setled- return = TRUE"));
}

TEST_F(Stm32Link, AMissingAcknowledgementFailsTheCommandAfterItsBound)
{
  bringUp();
  // The alarm's own message would count as the acknowledgement: it is set an hour back, so
  // that it rings only a day of program time later, long after the wait.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // Adding 23 instead of subtracting 1 keeps the hour in range: 8 gives 7 and 0 gives 23.
  const int hour = (now.wHour + 23) % 24;
  // Only after bringUp, so that the opening still runs at normal speed.
  clock_set_time_scale(100);
  m_peer.holdAcks(true);
  EXPECT_EQ(user_setalarm(hour, now.wMinute, 1), 0);
  EXPECT_TRUE(m_log.waitFor("user_setalarm- return false"));
}

TEST_F(Stm32Link, APingIsAnsweredWhileAnAcknowledgementIsAwaited)
{
  bringUp();
  m_peer.holdAcks(true);
  // The export blocks until its acknowledgement, so it needs a thread of its own. If an assertion
  // below leaves the test early, the future's destructor still waits for the call to end.
  auto alarm = std::async(std::launch::async, [] { return user_setalarm(6, 45, 1); });
  // Makes sure that the alarm command is out and waiting before the ping is sent.
  ASSERT_TRUE(m_peer.waitForCount(cMcuPeer::eSetAlarm, 1, kLinkPeerBoundMs));
  ASSERT_TRUE(m_peer.sendPing());
  ASSERT_TRUE(m_peer.waitForCount(cMcuPeer::eAck, 1, kLinkPeerBoundMs));
  EXPECT_TRUE(m_peer.last(cMcuPeer::eAck)->data.empty());
  // Released only after the ping's answer was seen, which proves that the answer did not depend on
  // the alarm command finishing.
  m_peer.releaseAcks();
  EXPECT_EQ(alarm.get(), 1);
}

TEST_F(Stm32Link, ExportsRefuseBeforeTheLibraryIsInitialised)
{
  // The link is open but g_bInitialized stays false, so the refusals come from the flag and not
  // from a closed port.
  ASSERT_TRUE(stm32Init(&cLinkEvents::record));
  EXPECT_EQ(user_setled(0, 1), 0);
  EXPECT_EQ(user_pushtime(), 0);
  EXPECT_EQ(user_setalarm(1, 2, 1), 0);
  EXPECT_TRUE(m_log.waitFor("- boardctl not init return false", 3));
  for (const char* name : {"user_setled", "user_pushtime", "user_setalarm"}) {
    EXPECT_EQ(m_log.count(std::string("API.CORE:    [E] ") + name + "- boardctl not init return false"), 1u) << name;
  }
  EXPECT_EQ(m_peer.countOf(cMcuPeer::eLed) + m_peer.countOf(cMcuPeer::ePushTime) + m_peer.countOf(cMcuPeer::eSetAlarm),
            0u);
}

TEST_F(Stm32Link, SpontaneousMessagesArriveOnceThroughTheTty)
{
  bringUp();
  const auto keyA = cMcuPeer::frame(cMcuPeer::eKeyWord, {0x01, 0x00});
  const auto keyB = cMcuPeer::frame(cMcuPeer::eKeyWord, {0x00, 0x00});
  std::vector<uint8_t> merged = keyA;
  merged.insert(merged.end(), keyB.begin(), keyB.end());
  // The first chunk is noise: 0x77 is no start byte, and 0x01 is followed by length 0. Then one
  // key frame comes in two pieces, cut after its code, and two whole frames come together, which
  // makes the words 1, 1, 0.
  ASSERT_TRUE(m_peer.sendChunks({{0x77, 0x01, 0x00, 0x13}, {keyA.begin(), keyA.begin() + 3},
                                 {keyA.begin() + 3, keyA.end()}, merged}));
  ASSERT_TRUE(m_peer.sendAlarm());
  ASSERT_TRUE(m_peer.sendPowerByte(0x03));
  // The power byte was sent last and bytes are handled in order, so once it is recorded the keys
  // and the alarm are too.
  ASSERT_TRUE(cLinkEvents::instance().waitFor(STM32_POWER_STATUS, 1));
  EXPECT_EQ(cLinkEvents::instance().eventsOf(STM32_KEY),
            (std::vector<cLinkEvents::Event>{{STM32_KEY, 1}, {STM32_KEY, 1}, {STM32_KEY, 0}}));
  EXPECT_EQ(cLinkEvents::instance().eventsOf(STM32_ALARM).size(), 1u);
  EXPECT_EQ(cLinkEvents::instance().eventsOf(STM32_POWER_STATUS), (std::vector<cLinkEvents::Event>{{STM32_POWER_STATUS, 3}}));
}
