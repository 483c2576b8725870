/*
 * Hands chunks of bytes to stm32OnReceive on the test's own thread and compares the recorded
 * events and their order. With no listener in between, the events are complete as soon as feed
 * returns. Frames come from cMcuPeer::frame, so a test spoils only what it means to spoil. SetUp
 * resets the ring and the callback, but kind, version and time stay in the process's one link from
 * test to test.
 */
#include "boardctl/stm32/tests/stm32_test_recorder.h"

#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32_link.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes join(std::initializer_list<Bytes> parts)
{
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Feeds the receiver directly, without a port: what a listener would hand it chunk by chunk.
class Stm32Receiver : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    cLinkEvents::instance().clear();
    sStm32Link& link = stm32Link();
    // Equal indexes mean an empty ring, so the old bytes need no clearing. Without this, the
    // remains of an earlier test would be read ahead of the new frames.
    link.readIndex = link.writeIndex = 0;
    link.callback = &cLinkEvents::record;
  }

  // Later frames must not reach the recorder unless a test has asked for it.
  void TearDown() override { stm32Link().callback = nullptr; }

  static void feed(const std::vector<Bytes>& chunks)
  {
    for (const Bytes& chunk : chunks) stm32OnReceive(chunk.data(), static_cast<DWORD>(chunk.size()));
  }

  cBoardLogCapture m_log;
};

// The data goes low byte first, so this is key word 0x1234 and the next one 0x8000, whose top bit
// must arrive without sign extension. Each frame is 6 bytes long.
const Bytes kKeyA = cMcuPeer::frame(STM32_KEY, {0x34, 0x12});
const Bytes kKeyB = cMcuPeer::frame(STM32_KEY, {0x00, 0x80});

}  // namespace

TEST_F(Stm32Receiver, EveryFrameIsDeliveredOnceWhateverTheChunking)
{
  // Two false starts: 0x01 with length 0, and 0x01 with length 15, one above the limit. The other
  // bytes are skipped because they are not 0x01.
  const Bytes garbage{0x55, 0x01, 0x00, 0xAA, 0x01, 0x0F};
  struct {
    const char* name;
    std::vector<Bytes> chunks;
  } const cases[] = {
      {"garbage before the frames", {garbage, join({kKeyA, kKeyB})}},
      {"garbage in the same chunk", {join({garbage, kKeyA}), kKeyB}},
      {"split after the start byte", {Bytes(kKeyA.begin(), kKeyA.begin() + 1), Bytes(kKeyA.begin() + 1, kKeyA.end()), kKeyB}},
      {"split before the checksum", {Bytes(kKeyA.begin(), kKeyA.end() - 1), join({Bytes{kKeyA.back()}, kKeyB})}},
      {"two frames in one chunk", {join({kKeyA, kKeyB})}},
      {"byte by byte", [] {
         std::vector<Bytes> single;
         for (uint8_t byte : join({kKeyA, kKeyB})) single.push_back({byte});
         return single;
       }()},
  };
  // The ring is not reset between the rows, so its indexes run on. In the second row the last
  // frame begins at index 30 and wraps around the end.
  for (const auto& row : cases) {
    cLinkEvents::instance().clear();
    feed(row.chunks);
    EXPECT_EQ(cLinkEvents::instance().events(),
              (std::vector<cLinkEvents::Event>{{STM32_KEY, 0x1234}, {STM32_KEY, 0x8000}}))
        << row.name;
  }
}

TEST_F(Stm32Receiver, ABadChecksumIsDroppedAndTheNextFrameStillFound)
{
  Bytes broken = cMcuPeer::frame(STM32_KEY, {0x11, 0x11});
  // The right checksum is 07, as the two equal data bytes cancel out; with this bit flipped it is
  // 47. The log line gives the received value first, then the computed one.
  broken.back() ^= 0x40;
  feed({join({broken, kKeyA})});
  EXPECT_EQ(cLinkEvents::instance().events(), (std::vector<cLinkEvents::Event>{{STM32_KEY, 0x1234}}));
  EXPECT_TRUE(m_log.waitFor("STM32:       [E] Keyboard COM: Error CRC 47 07"));
}

TEST_F(Stm32Receiver, FramesTooShortForTheirDataAreDroppedAndLogged)
{
  // Checksums are right; only the lengths do not hold the data the code needs.
  feed({cMcuPeer::frame(STM32_ID_BLOCK), cMcuPeer::frame(STM32_TIME, {1, 2, 3, 4, 5, 6}),
        cMcuPeer::frame(STM32_HARDWARE, {0x40}), kKeyA});
  // The key sent last still arrives, so the dropped frames did not upset the stream.
  EXPECT_EQ(cLinkEvents::instance().events(), (std::vector<cLinkEvents::Event>{{STM32_KEY, 0x1234}}));
  EXPECT_TRUE(m_log.waitFor("Frame 24 dropped"));
  EXPECT_TRUE(m_log.waitFor("Frame 5 dropped"));
  EXPECT_TRUE(m_log.waitFor("Frame 25 dropped"));
}

TEST_F(Stm32Receiver, TheKindReplyReducesTheBoardNumberAndKeepsAnAbsentVersion)
{
  // Low bytes first: the board number is 0x0140 = 320 and the version 0x0107 = 263.
  feed({cMcuPeer::frame(STM32_HARDWARE, {0x40, 0x01, 0x07, 0x01})});
  EXPECT_EQ(stm32HardwareKind(), 320);
  EXPECT_EQ(stm32FirmwareVersion(), 0x0107);
  // L = 4: no version in the reply.
  feed({cMcuPeer::frame(STM32_HARDWARE, {0x2C, 0x01})});
  EXPECT_EQ(stm32HardwareKind(), 300);
  EXPECT_EQ(stm32FirmwareVersion(), 0x0107);
  EXPECT_TRUE(m_log.waitFor("Hardware response: raw=300 kind=300 stm=263"));
}

TEST_F(Stm32Receiver, MessagesReachTheCallbackWithTheirData)
{
  feed({cMcuPeer::frame(STM32_POWER_STATUS, {0x03}), cMcuPeer::frame(STM32_ALARM),
        cMcuPeer::frame(STM32_TIME, {13, 45, 30, 31, 12, 24, 2}), cMcuPeer::frame(STM32_ACK)});
  // The time message carries 0 as its data word; the time itself is read from the record below.
  EXPECT_EQ(cLinkEvents::instance().events(),
            (std::vector<cLinkEvents::Event>{{STM32_POWER_STATUS, 3}, {STM32_ALARM, 0}, {STM32_TIME, 0}, {STM32_ACK, 0}}));
  const SYSTEMTIME time = stm32TimeRecord();
  EXPECT_EQ(time.wYear, 2024);
  EXPECT_EQ(time.wMonth, 12);
  EXPECT_EQ(time.wDay, 31);
  EXPECT_EQ(time.wHour, 13);
  EXPECT_EQ(time.wMinute, 45);
  EXPECT_EQ(time.wSecond, 30);
  EXPECT_EQ(time.wDayOfWeek, 2);
}

TEST_F(Stm32Receiver, AChunkLargerThanTheRingIsDroppedWhole)
{
  // Whole 6-byte frames are added until the size passes 32, which gives 36 bytes. Each would be
  // valid alone, so a missing event can only come from the size check.
  Bytes large;
  while (large.size() <= STM32_RING_SIZE) large.insert(large.end(), kKeyA.begin(), kKeyA.end());
  feed({large, kKeyB});
  EXPECT_EQ(cLinkEvents::instance().events(), (std::vector<cLinkEvents::Event>{{STM32_KEY, 0x8000}}));
}
