// The SNTP packet: the request as the server must see it, and which replies count.
#include "internet/webtime/sntp_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

constexpr int64_t kMicros2026 = 1796000000LL * 1000000 + 250000;  // 2026-11-30, a quarter second in

// Most significant byte first: shifts run from 56 at i = 0 down to 0 at i = 7. It is written apart
// from the packet code so that the test does not lean on the function it checks.
void putTimestamp(std::vector<uint8_t>& packet, size_t at, uint64_t value)
{
  for (int i = 0; i < 8; ++i) packet[at + i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

// A server reply to the request sent with `transmit`, the server `aheadMicros` ahead.
std::vector<uint8_t> serverReply(uint64_t transmit, int64_t receivedMicros, int64_t aheadMicros)
{
  std::vector<uint8_t> packet(48, 0);
  // The low three bits hold 4, the mode sntpReadReply demands.
  packet[0] = 0x24;
  // Any non-zero value here passes; 0 would make the reply unusable.
  packet[1] = 2;
  putTimestamp(packet, 24, transmit);
  putTimestamp(packet, 32, sntpTimestampFromMicros(receivedMicros + aheadMicros));
  // The server takes 100 microseconds between receiving and sending.
  putTimestamp(packet, 40, sntpTimestampFromMicros(receivedMicros + aheadMicros + 100));
  return packet;
}

TEST(SntpPacket, RequestIsAVersion3ClientPacketWithTheTransmitTime)
{
  uint8_t packet[SNTP_PACKET_SIZE];
  // Filling with 0xAA first shows that the request builder clears the bytes it does not set.
  std::memset(packet, 0xAA, sizeof packet);
  const uint64_t transmit = sntpBuildRequest(kMicros2026, packet);
  EXPECT_EQ(packet[0], 0x1B);
  EXPECT_EQ(packet[1], 0);
  EXPECT_EQ(packet[2], 6);
  EXPECT_EQ(packet[3], 0xEE);
  for (size_t i = 4; i < 40; ++i) EXPECT_EQ(packet[i], 0) << i;
  uint64_t sent = 0;
  for (size_t i = 40; i < 48; ++i) sent = (sent << 8) | packet[i];
  EXPECT_EQ(sent, transmit);
  // The sum is 4004988800, still below 2^32, so no wrap hides in this comparison.
  EXPECT_EQ(sent >> 32, 1796000000ULL + SNTP_UNIX_EPOCH_SECONDS);
  EXPECT_EQ(sent & 0xFFFFFFFFULL, 250000ULL * 4294967295ULL / 1000000);
}

TEST(SntpPacket, TimestampsRoundTripAcrossTheEraBoundary)
{
  // 1970, now, and 2040 (past the wrap of the 32-bit seconds in 2036).
  for (const int64_t micros : {int64_t{0}, kMicros2026, int64_t{2208988800LL} * 1000000 + 999999}) {
    // For the 2040 value the seconds wrap to 123010304; the clear top bit makes the reader add the
    // era back. The tolerance of 1 covers the rounding down of the fraction.
    const int64_t back = sntpMicrosFromTimestamp(sntpTimestampFromMicros(micros));
    EXPECT_NEAR(static_cast<double>(back), static_cast<double>(micros), 1.0) << micros;
  }
}

TEST(SntpPacket, OffsetOfAServerOneMinuteAhead)
{
  uint8_t request[SNTP_PACKET_SIZE];
  const uint64_t transmit = sntpBuildRequest(kMicros2026, request);
  const std::vector<uint8_t> packet = serverReply(transmit, kMicros2026 + 2000, 60000000);
  SntpReply reply;
  ASSERT_EQ(sntpReadReply(packet.data(), packet.size(), transmit, reply), eSntpReplyOk);
  EXPECT_NEAR(static_cast<double>(reply.originate), static_cast<double>(kMicros2026), 1.0);
  // Sent at T, received 2 ms later by the server, back 2 ms after it sent: the delays cancel.
  const int64_t offset = sntpOffsetMicros(reply, kMicros2026 + 4100);
  // T2 - T1 is 60,002,000 and T3 - T4 is 60,002,100 - 4,100 = 59,998,000; half their sum is
  // 60,000,000.
  EXPECT_NEAR(static_cast<double>(offset), 60000000.0, 2.0);
}

TEST(SntpPacket, RepliesThatAreNoAnswerToTheRequest)
{
  uint8_t request[SNTP_PACKET_SIZE];
  const uint64_t transmit = sntpBuildRequest(kMicros2026, request);
  const std::vector<uint8_t> good = serverReply(transmit, kMicros2026, 0);
  SntpReply reply;
  // The buffer holds 48 bytes but only 47 are declared, one under the limit.
  EXPECT_EQ(sntpReadReply(good.data(), 47, transmit, reply), eSntpReplyShort);
  EXPECT_EQ(sntpReadReply(nullptr, 0, transmit, reply), eSntpReplyShort);
  // A longer datagram (extension fields) is read by its first 48 bytes.
  std::vector<uint8_t> longer = good;
  longer.resize(68, 0x55);
  EXPECT_EQ(sntpReadReply(longer.data(), longer.size(), transmit, reply), eSntpReplyOk);

  // Each case overwrites one byte of an otherwise good reply, so the result can be traced to that
  // byte.
  struct sCase {
    const char* what;
    size_t at;
    uint8_t value;
    eSntpReplyCheck expected;
  };
  const sCase cases[] = {
      {"client mode", 0, 0x23, eSntpReplyNotOurs},
      {"broadcast mode", 0, 0x25, eSntpReplyNotOurs},
      {"another originate", 31, static_cast<uint8_t>(good[31] ^ 1), eSntpReplyNotOurs},
      {"kiss-o'-death", 1, 0, eSntpReplyUnusable},
      {"version 3 server", 0, 0x1C, eSntpReplyOk},
  };
  // Byte 31 is the last of the originate time, and flipping its lowest bit is enough to disown the
  // reply. The version 3 case passes because only the mode bits of byte 0 are compared.
  for (const sCase& c : cases) {
    std::vector<uint8_t> packet = good;
    packet[c.at] = c.value;
    EXPECT_EQ(sntpReadReply(packet.data(), packet.size(), transmit, reply), c.expected) << c.what;
  }
  std::vector<uint8_t> noTransmit = good;
  // Clears the transmit time alone; the stratum and receive time are still good, so this reaches
  // the zero-time check.
  putTimestamp(noTransmit, 40, 0);
  EXPECT_EQ(sntpReadReply(noTransmit.data(), noTransmit.size(), transmit, reply), eSntpReplyUnusable);
}

}  // namespace
