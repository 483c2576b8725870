// The SNTP packet of one time exchange: the request the device sends and the reading of the
// server's reply. Timestamps are NTP's 32 bits of seconds since 1900 and 32 bits of fraction,
// big-endian; the device works in microseconds since 1970.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t SNTP_PACKET_SIZE = 48;
constexpr uint64_t SNTP_UNIX_EPOCH_SECONDS = 2208988800ULL;

// The NTP timestamp of a time in microseconds since 1970.
uint64_t sntpTimestampFromMicros(int64_t unixMicros);

// Microseconds since 1970 of an NTP timestamp; seconds with the top bit clear belong to the era
// that starts in 2036.
int64_t sntpMicrosFromTimestamp(uint64_t timestamp);

// Fills the 48-byte client request (version 3, mode 3, poll 6, precision 238) whose transmit
// timestamp is `nowMicros`; returns that timestamp as sent.
uint64_t sntpBuildRequest(int64_t nowMicros, uint8_t packet[SNTP_PACKET_SIZE]);

// The times a reply carries, in microseconds since 1970.
struct SntpReply {
  int64_t originate = 0;  // T1: the request's transmit time, echoed
  int64_t receive = 0;    // T2: when the server received the request
  int64_t transmit = 0;   // T3: when the server sent the reply
};

enum eSntpReplyCheck {
  eSntpReplyOk,
  eSntpReplyShort,     // fewer than 48 bytes
  eSntpReplyNotOurs,   // not a server's answer to this request: another mode, or another originate
  eSntpReplyUnusable,  // the server has no time to give (stratum 0, "kiss-o'-death") or none sent
};

// Reads a reply to the request whose transmit timestamp was `requestTransmit`.
eSntpReplyCheck sntpReadReply(const uint8_t* data, size_t size, uint64_t requestTransmit, SntpReply& reply);

// The clock offset in microseconds, reference minus device: ((T2 - T1) + (T3 - T4)) / 2.
int64_t sntpOffsetMicros(const SntpReply& reply, int64_t receivedMicros);
