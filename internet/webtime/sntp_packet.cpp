/*
 * Converts between device time and the wire format of one SNTP exchange, without touching a socket
 * or a clock. The value returned by sntpBuildRequest has to be kept and passed to sntpReadReply,
 * which uses it to tell the answer from other datagrams. The times of an accepted reply then go to
 * sntpOffsetMicros together with the moment of arrival.
 */
#include "internet/webtime/sntp_packet.h"

#include <cstring>

namespace {

constexpr uint8_t kRequestFirstByte = 0x1B;  // leap 0, version 3, mode 3 (client)
constexpr uint8_t kModeServer = 4;
constexpr uint64_t kFractionScale = 4294967295ULL;
constexpr int64_t kMicrosPerSecond = 1000000;
// Seconds of the NTP era that begins 2036-02-07, when the 32-bit seconds wrap.
constexpr int64_t kEraSeconds = 4294967296LL;

uint64_t readBig64(const uint8_t* data)
{
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value = (value << 8) | data[i];
  return value;
}

void writeBig64(uint8_t* data, uint64_t value)
{
  for (int i = 7; i >= 0; --i) {
    data[i] = static_cast<uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

}  // namespace

uint64_t sntpTimestampFromMicros(int64_t unixMicros)
{
  const int64_t seconds = unixMicros / kMicrosPerSecond;
  const int64_t micros = unixMicros % kMicrosPerSecond;
  // The mask lets seconds wrap in 2036 as the 32-bit field does.
  const uint64_t ntpSeconds = static_cast<uint64_t>(seconds + static_cast<int64_t>(SNTP_UNIX_EPOCH_SECONDS)) & 0xFFFFFFFFULL;
  // Half a second, 500,000 micros, becomes 2147483647; the product stays far below 64 bits.
  const uint64_t fraction = static_cast<uint64_t>(micros < 0 ? 0 : micros) * kFractionScale / kMicrosPerSecond;
  return (ntpSeconds << 32) | (fraction & 0xFFFFFFFFULL);
}

int64_t sntpMicrosFromTimestamp(uint64_t timestamp)
{
  int64_t seconds = static_cast<int64_t>(timestamp >> 32);
  // Seconds 0 thus become 4294967296, which is 2085978496 after the 1970 shift, in 2036.
  if ((seconds & 0x80000000LL) == 0) seconds += kEraSeconds;
  const uint64_t fraction = timestamp & 0xFFFFFFFFULL;
  // Both directions round down, so a trip there and back can lose a microsecond: 500,000 returns
  // as 499,999.
  return (seconds - static_cast<int64_t>(SNTP_UNIX_EPOCH_SECONDS)) * kMicrosPerSecond +
         static_cast<int64_t>(fraction * kMicrosPerSecond / kFractionScale);
}

uint64_t sntpBuildRequest(int64_t nowMicros, uint8_t packet[SNTP_PACKET_SIZE])
{
  std::memset(packet, 0, SNTP_PACKET_SIZE);
  packet[0] = kRequestFirstByte;
  packet[1] = 0;
  packet[2] = 6;
  packet[3] = 0xEE;
  const uint64_t transmit = sntpTimestampFromMicros(nowMicros);
  writeBig64(packet + 40, transmit);
  return transmit;
}

// Fills `reply` only for eSntpReplyOk; on other results it keeps its old contents. Whether the
// datagram is ours is settled before its times are judged, so a stray one is never reported as
// unusable.
eSntpReplyCheck sntpReadReply(const uint8_t* data, size_t size, uint64_t requestTransmit, SntpReply& reply)
{
  if (data == nullptr || size < SNTP_PACKET_SIZE) return eSntpReplyShort;
  // Another mode (a client's request, a broadcast) or another originate is no answer to ours,
  // whoever sent it.
  if ((data[0] & 0x07) != kModeServer) return eSntpReplyNotOurs;
  const uint64_t originate = readBig64(data + 24);
  if (originate != requestTransmit) return eSntpReplyNotOurs;
  const uint64_t receive = readBig64(data + 32);
  const uint64_t transmit = readBig64(data + 40);
  if (data[1] == 0 || transmit == 0 || receive == 0) return eSntpReplyUnusable;
  reply.originate = sntpMicrosFromTimestamp(originate);
  reply.receive = sntpMicrosFromTimestamp(receive);
  reply.transmit = sntpMicrosFromTimestamp(transmit);
  return eSntpReplyOk;
}

int64_t sntpOffsetMicros(const SntpReply& reply, int64_t receivedMicros)
{
  // The delay enters the two differences with opposite signs, so equal delays each way cancel.
  return ((reply.receive - reply.originate) + (reply.transmit - receivedMicros)) / 2;
}
