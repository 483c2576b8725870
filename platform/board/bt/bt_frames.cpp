/*
 * Builds the bytes the simulated module puts on its serial line and parses the request frames
 * coming the other way. Stack packets are nested: event or log data goes behind a fixed-size
 * envelope, the packet becomes Base64, and control bytes are set around the text. The builders
 * hold no state and do not check size limits, so callers must keep to them. The reader keeps a
 * half-received frame between calls, so bytes must be fed in order.
 */
#include "platform/board/bt/bt_frames.h"

#include <algorithm>

namespace bt_link {

namespace {

constexpr size_t kHeader = 6;  // STX, type, opcode, two length bytes, checksum
constexpr uint8_t kPageScanR1 = 1;

void putWord(std::vector<uint8_t>& out, size_t at, uint16_t value)
{
  out[at] = static_cast<uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Sums modulo 256 and leaves the payload out, so the reader can judge a frame before its payload
// arrives. A scan result with a 142-byte record gives 0x91 + 0x02 + 0x8E = 0x121, sent as 0x21.
uint8_t checksum(uint8_t type, uint8_t opcode, uint16_t length)
{
  return static_cast<uint8_t>(type + opcode + (length & 0xFF) + (length >> 8));
}

// The size words stay zero here: log_packet fills bytes 7 and 8, event_packet bytes 9 and 10.
std::vector<uint8_t> envelope(uint8_t sequence, uint8_t kind, size_t bodySize)
{
  std::vector<uint8_t> packet(kEnvelope, 0);
  packet[3] = sequence;
  packet[4] = kind;
  packet.reserve(kEnvelope + bodySize);
  return packet;
}

}  // namespace

std::vector<uint8_t> binary_frame(uint8_t type, uint8_t opcode, const std::vector<uint8_t>& payload)
{
  const auto length = static_cast<uint16_t>(payload.size());
  std::vector<uint8_t> frame{kStx, type, opcode, 0, 0, checksum(type, opcode, length)};
  putWord(frame, 3, length);
  frame.insert(frame.end(), payload.begin(), payload.end());
  frame.push_back(kEtx);
  return frame;
}

std::string base64(const std::vector<uint8_t>& bytes)
{
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t at = 0; at < bytes.size(); at += 3) {
    const size_t take = std::min<size_t>(3, bytes.size() - at);
    uint32_t group = 0;
    // A short last group is filled with zero bits, and take + 1 characters carry data: the single
    // byte 0x04 becomes the group 0x040000 and comes out as "BA==".
    for (size_t i = 0; i < 3; ++i) group = group << 8 | (i < take ? bytes[at + i] : 0);
    for (size_t i = 0; i < 4; ++i) out.push_back(i <= take ? kAlphabet[(group >> (18 - 6 * i)) & 0x3F] : '=');
  }
  return out;
}

std::vector<uint8_t> text_frame(const std::vector<uint8_t>& packet)
{
  const std::string text = base64(packet);
  std::vector<uint8_t> frame{kDc1};
  frame.insert(frame.end(), text.begin(), text.end());
  frame.push_back(kEtx);
  return frame;
}

std::vector<uint8_t> event_packet(uint8_t sequence, uint8_t code, const std::vector<uint8_t>& parameters)
{
  std::vector<uint8_t> packet = envelope(sequence, kPacketEvent, parameters.size() + 2);
  putWord(packet, 9, static_cast<uint16_t>(parameters.size() + 2));
  packet.push_back(code);
  packet.push_back(static_cast<uint8_t>(parameters.size()));
  packet.insert(packet.end(), parameters.begin(), parameters.end());
  return packet;
}

std::vector<uint8_t> log_packet(uint8_t sequence, const std::string& text)
{
  std::vector<uint8_t> packet = envelope(sequence, kPacketLog, text.size());
  putWord(packet, 7, static_cast<uint16_t>(text.size()));
  packet.insert(packet.end(), text.begin(), text.end());
  return packet;
}

std::vector<uint8_t> device_record(const tBtAddress& address, uint32_t classOfDevice, int8_t rssi,
                                   const std::string& name)
{
  std::vector<uint8_t> record(kRecordSize, 0);
  std::copy(address.begin(), address.end(), record.begin());
  record[6] = kPageScanR1;
  for (size_t i = 0; i < 4; ++i) record[7 + i] = static_cast<uint8_t>(classOfDevice >> (8 * i));
  // Clock offset (11, 12) stays 0: the simulated radio has no clock drift to report.
  record[13] = static_cast<uint8_t>(rssi);
  // A five-letter name takes bytes 14 to 18 and leaves the zero at 19; cutting at kNameField keeps
  // the copy inside the record, as 14 + 128 = 142.
  std::copy_n(name.begin(), std::min(name.size(), kNameField), record.begin() + 14);
  return record;
}

std::vector<sRequest> cRequestReader::feed(const uint8_t* bytes, size_t size)
{
  std::vector<sRequest> done;
  for (size_t i = 0; i < size; ++i) {
    const uint8_t byte = bytes[i];
    if (m_header.empty()) {
      if (byte == kStx) m_header.push_back(byte);
      continue;
    }
    if (m_header.size() < kHeader) {
      m_header.push_back(byte);
      if (m_header.size() < kHeader) continue;
      const uint16_t length = static_cast<uint16_t>(m_header[3] | m_header[4] << 8);
      // Checked as soon as the sixth byte is in, so an oversized length never makes the reader
      // wait for a payload that long.
      if (m_header[1] != kTypeRequest || length > kMaxPayload ||
          m_header[5] != checksum(m_header[1], m_header[2], length)) {
        drop();
      }
      continue;
    }
    const size_t length = static_cast<size_t>(m_header[3] | m_header[4] << 8);
    if (m_payload.size() < length) {
      m_payload.push_back(byte);
      continue;
    }
    // The payload is taken by count, so 0x03 inside it is plain data; only the byte after the last
    // payload byte has to be ETX.
    if (byte != kEtx) {
      drop();
      continue;
    }
    done.push_back(sRequest{m_header[2], std::move(m_payload)});
    m_header.clear();
    m_payload.clear();
  }
  return done;
}

void cRequestReader::drop()
{
  ++m_dropped;
  m_header.clear();
  m_payload.clear();
}

}  // namespace bt_link
