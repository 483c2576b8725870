// The bytes of the Bluetooth module's serial link, as the simulated module writes them:
// binary frames (answers and scan reports), Base64 text frames around the packets of its
// stack (stack events, log lines), the device record of a scan result, and the reader of
// the host's request frames. Multi-byte numbers are little-endian throughout.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using tBtAddress = std::array<uint8_t, 6>;

namespace bt_link {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kEtx = 0x03;
constexpr uint8_t kDc1 = 0x11;

// Frame types: the host's requests, the module's answers and notices, its scan reports.
constexpr uint8_t kTypeRequest = 0x52;
constexpr uint8_t kTypeAnswer = 0x41;
constexpr uint8_t kTypeScan = 0x91;

// Request opcodes; an answer repeats the opcode of its request.
constexpr uint8_t kOpConnect = 0x32;
constexpr uint8_t kOpDisconnect = 0x33;
constexpr uint8_t kOpScan = 0x80;
// Notices of the module's start: its stack waits to initialise, its stack works.
constexpr uint8_t kOpAwaitInitialization = 0x66;
constexpr uint8_t kOpStackWorking = 0x88;
// Opcodes of the scan reports.
constexpr uint8_t kScanStart = 1;
constexpr uint8_t kScanResult = 2;
constexpr uint8_t kScanEnd = 3;

// A binary frame carries at most this many payload bytes.
constexpr size_t kMaxPayload = 339;

// Stack packets inside text frames: the kinds, and the events the module reports.
constexpr uint8_t kPacketEvent = 4;
constexpr uint8_t kPacketLog = 255;
constexpr uint8_t kEventConnectionComplete = 0x03;
constexpr uint8_t kEventDisconnectionComplete = 0x05;
constexpr uint8_t kEventStackState = 0x60;
constexpr uint8_t kEventConnections = 0x61;
constexpr uint8_t kEventRemoteControl = 0xEC;
constexpr uint8_t kSubEventOperation = 0x1C;
// Values of the stack-state event.
constexpr uint8_t kStateInitializing = 1;
constexpr uint8_t kStateWorking = 2;

// A stack packet decodes to at most 64 bytes; 11 of them are the envelope.
constexpr size_t kMaxPacket = 64;
constexpr size_t kEnvelope = 11;
constexpr size_t kMaxLogText = kMaxPacket - kEnvelope;

// The size of a device record, and of the name field at its end.
constexpr size_t kRecordSize = 142;
constexpr size_t kNameField = 128;

// STX, type, opcode, payload length, checksum (type + opcode + both length bytes), payload,
// ETX. The payload must not exceed kMaxPayload.
std::vector<uint8_t> binary_frame(uint8_t type, uint8_t opcode, const std::vector<uint8_t>& payload = {});

// Standard Base64 with '=' padding.
std::string base64(const std::vector<uint8_t>& bytes);

// DC1, the packet in Base64, ETX. The packet must not exceed kMaxPacket.
std::vector<uint8_t> text_frame(const std::vector<uint8_t>& packet);

// A stack event in its envelope: sequence number, kind 4, the event's size (code, length
// byte and parameters), then the event. At most kMaxPacket - kEnvelope - 2 parameters.
std::vector<uint8_t> event_packet(uint8_t sequence, uint8_t code, const std::vector<uint8_t>& parameters);

// A log line in its envelope: sequence number, kind 255, a zero channel word, the text's
// length, then the text without a terminator. At most kMaxLogText bytes of text.
std::vector<uint8_t> log_packet(uint8_t sequence, const std::string& text);

// One scanned device as the scan result carries it: address in the order given, page scan
// repetition mode, class of device, clock offset, RSSI, then the name field. A name shorter
// than the field ends with a zero; a longer one fills it.
std::vector<uint8_t> device_record(const tBtAddress& address, uint32_t classOfDevice, int8_t rssi,
                                   const std::string& name);

// One request as the host sent it.
struct sRequest {
  uint8_t opcode = 0;
  std::vector<uint8_t> payload;
};

// Collects the host's request frames from the bytes it writes, in whatever pieces they come.
// Bytes outside a frame are skipped; a frame of another type, with a wrong checksum, an
// oversized payload or no ETX where it should end is dropped and counted.
class cRequestReader {
public:
  // Feeds bytes; the requests completed by them, in order.
  std::vector<sRequest> feed(const uint8_t* bytes, size_t size);

  // Frames dropped so far.
  size_t dropped() const { return m_dropped; }

  // Forgets a frame begun, as a module in reset does.
  void reset()
  {
    m_header.clear();
    m_payload.clear();
  }

private:
  void drop();

  std::vector<uint8_t> m_header;  // STX up to the checksum; empty while hunting for STX
  std::vector<uint8_t> m_payload;
  size_t m_dropped = 0;
};

}  // namespace bt_link
