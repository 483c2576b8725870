// The packet layer.
#include "platform/nci/nci_link.h"

#include "platform/nci/tml.h"

#include <cstring>

namespace nci {

// Frames NCI packets over the transport and pairs each request with its answer. command and
// exchangeData both write through send, then read packet by packet until the right one comes,
// passing over a bounded number of others. cBusHold takes the bus when constructed and gives it
// back at the end of its scope, so one holder has to span the whole exchange.
cBusHold::cBusHold(const char* caller) : m_caller(caller), m_bus(TmlBusOpen(caller, __LINE__)) {}

cBusHold::~cBusHold()
{
  // An open that failed has nothing to give back.
  if (held()) TmlBusClose(m_caller, __LINE__);
}

bool send(HANDLE bus, uint8_t header0, uint8_t header1, const uint8_t* payload, size_t count)
{
  if (count > kMaxPayload) return false;
  std::array<uint8_t, kMaxPacket> packet{};
  packet[0] = header0;
  packet[1] = header1;
  packet[2] = static_cast<uint8_t>(count);
  if (count > 0) memcpy(packet.data() + kHeaderSize, payload, count);
  DWORD written = 0;
  return TmlWrite(bus, packet.data(), static_cast<DWORD>(kHeaderSize + count), &written) && written > 0;
}

bool readPacket(HANDLE bus, sPacket& out, DWORD timeoutMs)
{
  DWORD count = 0;
  TmlReadWaitIrq(bus, out.bytes.data(), static_cast<DWORD>(out.bytes.size()), &count, timeoutMs);
  out.size = count;
  // payloadSize() subtracts the header from size unchecked, so a shorter packet must not count as
  // read.
  return count >= kHeaderSize;
}

bool await(HANDLE bus, uint8_t type, uint8_t group, uint8_t opcode, sPacket& out, DWORD timeoutMs)
{
  // With kMaxSkipped at 8 this reads up to nine packets, and each read gets the full timeout anew.
  for (int i = 0; i <= kMaxSkipped; ++i) {
    if (!readPacket(bus, out, timeoutMs)) return false;
    if (out.is(type, group, opcode)) return true;
  }
  return false;
}

bool command(HANDLE bus, uint8_t group, uint8_t opcode, const uint8_t* payload, size_t count, sPacket* response)
{
  sPacket local;
  sPacket& answer = response != nullptr ? *response : local;
  if (!send(bus, header0(kMtCommand, group), opcode, payload, count)) return false;
  return await(bus, kMtResponse, group, opcode, answer) && answer.status() == kStatusOk;
}

bool exchangeData(HANDLE bus, const uint8_t* payload, size_t count, sPacket& answer)
{
  if (!send(bus, kMtData, 0x00, payload, count)) return false;
  for (int i = 0; i <= kMaxSkipped; ++i) {
    if (!readPacket(bus, answer, kAnswerTimeoutMs)) return false;
    if (answer.type() == kMtData) return true;
    // Ends the exchange at once instead of waiting for data that will not come.
    if (answer.is(kMtNotification, kGidCore, kOidCoreInterfaceError)) return false;
  }
  return false;
}

} // namespace nci
