/*
 * Turns a raw byte stream into whole packets with a small state machine: idle, inside a binary
 * frame or inside a text frame. The start byte picks the state, and each following byte goes to
 * binaryByte or textByte until the frame ends or breaks a limit. Bytes outside a frame are
 * skipped, which lets reception recover after a dropped one. Both kinds of frame count with
 * m_PacketIndex but fill their own buffers. The sink gets pointers into these buffers and must use
 * them during the call, as later frames overwrite them.
 */
#include "connectivity/bluetooth/cBtReceiver.h"

#include "app/log/sdlog.h"
#include "app/text/base64.h"

#include <cstring>
#include <string_view>

namespace {

constexpr size_t kTypeAt = 0;
constexpr size_t kOpcodeAt = 1;
constexpr size_t kLengthAt = 2;
constexpr size_t kChecksumAt = 4;

}  // namespace

void cBtReceiver::reset()
{
  m_rxState = eRxIdle;
  m_PacketIndex = 0;
}

BtFrameHeader cBtReceiver::header() const
{
  BtFrameHeader h;
  h.bType = m_InPacket[kTypeAt];
  h.bOpcode = m_InPacket[kOpcodeAt];
  h.wPayloadlen = bt_le16(m_InPacket + kLengthAt);
  h.bChecksum = m_InPacket[kChecksumAt];
  return h;
}

void cBtReceiver::bt_Serial_clb(const uint8_t* data, size_t length)
{
  for (size_t i = 0; i < length; ++i) {
    const uint8_t byte = data[i];
    switch (m_rxState) {
    case eRxIdle:
      if (byte == kBtStx) {
        m_rxState = eRxBinary;
        m_PacketIndex = 0;
      } else if (byte == kBtDc1) {
        m_rxState = eRxText;
        m_PacketIndex = 0;
        std::memset(m_decoded, 0, sizeof m_decoded);
        std::memset(m_text, 0, sizeof m_text);
      }
      break;
    case eRxBinary:
      binaryByte(byte);
      break;
    case eRxText:
      textByte(byte);
      break;
    }
  }
}

void cBtReceiver::binaryByte(uint8_t byte)
{
  if (m_PacketIndex >= kBtHeaderSize) {
    const BtFrameHeader h = header();
    // An ETX inside the payload is payload; only the one right after it ends the frame.
    if (byte == kBtEtx && m_PacketIndex == h.wPayloadlen + kBtHeaderSize) {
      // The checksum covers type, opcode and length, not the payload.
      const uint8_t expected = bt_frame_checksum(h.bType, h.bOpcode, h.wPayloadlen);
      // Resetting first is harmless to the packet: h is a copy and the payload bytes stay in
      // place.
      reset();
      if (h.bChecksum != expected) {
        sdlog_error("Error m_InPacket.bChecksum != 0x%2.2x (0x%2.2x)", expected, h.bChecksum);
        return;
      }
      m_sink.ParseResponse(h, m_InPacket + kBtHeaderSize);
      return;
    }
    // Checked at the first byte after the header, before any payload is stored.
    if (h.wPayloadlen >= kBtPayloadLimit) {
      sdlog_error("Error wPayloadlen");
      reset();
      return;
    }
  }
  m_InPacket[m_PacketIndex++] = byte;
  if (m_PacketIndex >= kBtPacketBufferSize) {
    sdlog_error("Error m_PacketIndex");
    reset();
  }
}

void cBtReceiver::textByte(uint8_t byte)
{
  // Tested before the end byte, so a text that fills the buffer is dropped even if ETX comes next.
  if (m_PacketIndex >= kBtTextBufferSize) {
    sdlog_error("%s: too big pqacket", "cBtConnCtrl2::bt_Serial_clb");
    reset();
    return;
  }
  if (byte != kBtEtx) {
    m_text[m_PacketIndex++] = static_cast<char>(byte);
    return;
  }
  endTextFrame();
  reset();
}

// Six received characters, for example, are padded with two '=' to eight.
void cBtReceiver::endTextFrame()
{
  // The module may leave out the padding; the decoder wants whole groups.
  size_t length = m_PacketIndex;
  while (length % 4 != 0) m_text[length++] = '=';
  m_text[length] = '\0';
  const long decoded = base64_decode_buf(std::string_view(m_text, length), m_decoded, sizeof m_decoded, false);
  if (decoded < 0) {
    sdlog_error("%s: base64_decode error ETX\r\n", "cBtConnCtrl2::bt_Serial_clb");
    return;
  }
  sdlog_hexdump(eLevelMessage, m_decoded, size_t(decoded), size_t(decoded), 0, "STX2 received. Dump ");
  m_sink.ParseNewPacket2(m_decoded, size_t(decoded));
}
