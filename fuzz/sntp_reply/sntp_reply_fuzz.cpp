// Feeds arbitrary datagrams to the SNTP reply reader. The first 8 bytes of an input are the
// transmit timestamp of the request it answers, the rest is the datagram. Checks what the reader
// promises: only a server-mode datagram of 48 bytes or more that echoes the request counts, and
// the times it gives lead to an offset without overflow.
#include "fuzz/fuzz_support.h"
#include "internet/webtime/sntp_packet.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size < 8) return 0;
  uint64_t transmit = 0;
  for (size_t i = 0; i < 8; ++i) transmit = (transmit << 8) | data[i];
  const uint8_t* datagram = data + 8;
  const size_t length = size - 8;
  SntpReply reply;
  const eSntpReplyCheck check = sntpReadReply(datagram, length, transmit, reply);
  if (length < SNTP_PACKET_SIZE) {
    fuzz_check(check == eSntpReplyShort);
    return 0;
  }
  if (check != eSntpReplyOk) return 0;
  fuzz_check((datagram[0] & 0x07) == 4);
  fuzz_check(reply.originate == sntpMicrosFromTimestamp(transmit));
  // Every time lies within the two eras the reader knows, 1968 to 2104.
  for (const int64_t micros : {reply.originate, reply.receive, reply.transmit}) {
    fuzz_check(micros >= -int64_t{2208988800} * 1000000 + int64_t{2147483648} * 1000000);
    fuzz_check(micros <= (int64_t{6442450944} - int64_t{2208988800} + 1) * 1000000);
  }
  (void)sntpOffsetMicros(reply, reply.originate);
  return 0;
}
