// The bytes of the serial link to the Bluetooth module: frame markers, the header of binary
// frames (requests and responses share it), opcodes and packet kinds, and the request frame.
// Multi-byte numbers on the link are little-endian.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr uint8_t kBtStx = 0x02;
constexpr uint8_t kBtEtx = 0x03;
constexpr uint8_t kBtDc1 = 0x11;

// Every request carries this type byte.
constexpr uint8_t kBtRequestType = 0x52;

// Request opcodes.
constexpr uint8_t kBtOpConnect = 0x32;
constexpr uint8_t kBtOpDisconnect = 0x33;
constexpr uint8_t kBtOpScan = 0x80;

// Response opcodes and types that are not answers to a request.
constexpr uint8_t kBtOpStackWorking = 0x88;
constexpr uint8_t kBtOpAwaitInitialization = 0x66;
constexpr uint8_t kBtTypePassThrough = 0x90;
constexpr uint8_t kBtTypeScan = 0x91;
constexpr uint8_t kBtScanStart = 1;
constexpr uint8_t kBtScanResult = 2;
constexpr uint8_t kBtScanEnd = 3;

// A scan's answer counts as the response awaited by the scan request.
constexpr uint8_t kBtAwaitedScan = kBtTypeScan;

// Binary frames: the header before the payload, the payload limit (lengths from it up are
// refused) and the receive buffer (header plus the largest payload).
constexpr size_t kBtHeaderSize = 5;
constexpr size_t kBtPayloadLimit = 340;
constexpr size_t kBtPacketBufferSize = 345;

// Text frames: Base64 characters at most (plus room for the terminator) and decoded bytes.
constexpr size_t kBtTextBufferSize = 89;
constexpr size_t kBtDecodedBufferSize = 64;

// The decoded text packet: envelope fields and where the body starts.
constexpr size_t kBtEnvSequence = 3;
constexpr size_t kBtEnvKind = 4;
constexpr size_t kBtEnvLogFlags = 5;
constexpr size_t kBtEnvLogLength = 7;
constexpr size_t kBtEnvEventSize = 9;
constexpr size_t kBtEnvelopeSize = 11;
constexpr uint8_t kBtKindStackEvent = 4;
constexpr uint8_t kBtKindLogLine = 255;

// The header of a binary frame as received.
struct BtFrameHeader {
  uint8_t bType = 0;
  uint8_t bOpcode = 0;
  uint16_t wPayloadlen = 0;
  uint8_t bChecksum = 0;
};

// (type + opcode + both length bytes) modulo 256.
uint8_t bt_frame_checksum(uint8_t type, uint8_t opcode, uint16_t length);

// A whole request frame: STX, header with checksum, payload, ETX.
std::vector<uint8_t> bt_request_frame(uint8_t opcode, const uint8_t* payload, uint16_t length);

// A 16-bit little-endian number at `at`.
inline uint16_t bt_le16(const uint8_t* at)
{
  return static_cast<uint16_t>(at[0] | (at[1] << 8));
}
