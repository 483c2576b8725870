// The packet layer under the library's operations: one bus ownership per exchange, writing
// a packet, and reading packets until the expected one comes (late notifications and credit
// updates are passed over).
#pragma once

#include "platform/nci/nci_frames.h"
#include "platform/wince/wintypes.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace nci {

// How long a response or data answer may take, and how many unexpected packets are passed
// over before an exchange gives up.
constexpr DWORD kAnswerTimeoutMs = 1000;
constexpr int kMaxSkipped = 8;

struct sPacket {
  std::array<uint8_t, kMaxPacket> bytes{};
  size_t size = 0;

  uint8_t type() const { return bytes[0] & kMtMask; }
  uint8_t group() const { return bytes[0] & 0x0F; }
  uint8_t opcode() const { return bytes[1] & 0x3F; }
  const uint8_t* payload() const { return bytes.data() + kHeaderSize; }
  size_t payloadSize() const { return size - kHeaderSize; }
  bool is(uint8_t t, uint8_t g, uint8_t o) const { return type() == t && group() == g && opcode() == o; }
  // The status byte that starts a response; kStatusFailed when the payload is empty.
  uint8_t status() const { return payloadSize() > 0 ? payload()[0] : kStatusFailed; }
};

// Holds the bus for the scope; held() is false when it could not be had.
class cBusHold {
public:
  explicit cBusHold(const char* caller);
  ~cBusHold();
  cBusHold(const cBusHold&) = delete;
  cBusHold& operator=(const cBusHold&) = delete;

  bool held() const { return m_bus != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return m_bus; }

private:
  const char* m_caller;
  HANDLE m_bus;
};

// Writes one packet: the two header bytes, the payload length, the payload.
bool send(HANDLE bus, uint8_t header0, uint8_t header1, const uint8_t* payload, size_t count);

// Reads the next packet; false when none came in time.
bool readPacket(HANDLE bus, sPacket& out, DWORD timeoutMs);

// Reads until the control packet of the type, group and opcode comes.
bool await(HANDLE bus, uint8_t type, uint8_t group, uint8_t opcode, sPacket& out, DWORD timeoutMs = kAnswerTimeoutMs);

// Sends a command and reads its response; true when the response's status is OK.
bool command(HANDLE bus, uint8_t group, uint8_t opcode, const uint8_t* payload, size_t count,
             sPacket* response = nullptr);

// Sends a data packet to the tag and reads the answer; false when the controller reports an
// RF error (the tag did not answer) or nothing came.
bool exchangeData(HANDLE bus, const uint8_t* payload, size_t count, sPacket& answer);

} // namespace nci
