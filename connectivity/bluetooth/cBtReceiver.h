// The byte-wise receiver of the Bluetooth module's link: binary frames (STX, header, payload,
// ETX) that answer requests, and Base64 text frames (DC1, text, ETX) that carry stack events
// and log lines. It keeps its state across reads, so a frame may arrive in any pieces; a
// frame that breaks a limit is dropped with its log line and nothing else changes.
#pragma once

#include "connectivity/bluetooth/bt_protocol.h"

#include <cstddef>
#include <cstdint>

// Where whole packets go.
class cBtPacketSink {
public:
  virtual ~cBtPacketSink() = default;
  // A binary frame whose checksum is right; payload holds header.wPayloadlen bytes.
  virtual void ParseResponse(const BtFrameHeader& header, const uint8_t* payload) = 0;
  // A decoded text frame of `length` bytes (at most 64).
  virtual void ParseNewPacket2(const uint8_t* packet, size_t length) = 0;
};

class cBtReceiver {
public:
  enum eRxState { eRxIdle = 0, eRxBinary = 1, eRxText = 2 };

  explicit cBtReceiver(cBtPacketSink& sink) : m_sink(sink) {}

  // Runs the bytes through the receiver; whole packets reach the sink before it returns.
  void bt_Serial_clb(const uint8_t* data, size_t length);

  eRxState rxState() const { return m_rxState; }

private:
  void binaryByte(uint8_t byte);
  void textByte(uint8_t byte);
  void endTextFrame();
  BtFrameHeader header() const;
  void reset();

  cBtPacketSink& m_sink;
  eRxState m_rxState = eRxIdle;
  uint32_t m_PacketIndex = 0;
  uint8_t m_InPacket[kBtPacketBufferSize] = {};
  char m_text[kBtTextBufferSize] = {};
  uint8_t m_decoded[kBtDecodedBufferSize] = {};
};
