/*
 * Builds request frames for the module, with a checksum that covers the header alone.
 */
#include "connectivity/bluetooth/bt_protocol.h"

uint8_t bt_frame_checksum(uint8_t type, uint8_t opcode, uint16_t length)
{
  // The cast drops the carry: 0x52 + 0x80 + 0x30 is 0x102, sent as 0x02.
  return static_cast<uint8_t>(type + opcode + (length & 0xff) + (length >> 8));
}

std::vector<uint8_t> bt_request_frame(uint8_t opcode, const uint8_t* payload, uint16_t length)
{
  std::vector<uint8_t> frame;
  // Seven is STX, five header bytes and ETX.
  frame.reserve(length + 7u);
  frame.push_back(kBtStx);
  frame.push_back(kBtRequestType);
  frame.push_back(opcode);
  frame.push_back(static_cast<uint8_t>(length & 0xff));
  frame.push_back(static_cast<uint8_t>(length >> 8));
  frame.push_back(bt_frame_checksum(kBtRequestType, opcode, length));
  if (length != 0) frame.insert(frame.end(), payload, payload + length);
  frame.push_back(kBtEtx);
  return frame;
}
