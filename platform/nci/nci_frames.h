// The NCI packets the host library and the simulated controller exchange: a 3-byte header
// (message type and group, opcode, payload length) and up to 255 payload bytes. Modelled on
// NCI 2.0 reader mode over the Frame RF interface, with only what reading Type 2 tags needs.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nci {

constexpr size_t kHeaderSize = 3;
constexpr size_t kMaxPayload = 255;
constexpr size_t kMaxPacket = kHeaderSize + kMaxPayload;

// Message types (top three bits of the first header byte); data packets carry 0 there.
constexpr uint8_t kMtData = 0x00;
constexpr uint8_t kMtCommand = 0x20;
constexpr uint8_t kMtResponse = 0x40;
constexpr uint8_t kMtNotification = 0x60;
constexpr uint8_t kMtMask = 0xE0;

// Groups.
constexpr uint8_t kGidCore = 0x00;
constexpr uint8_t kGidRf = 0x01;

// Opcodes of the core group.
constexpr uint8_t kOidCoreReset = 0x00;
constexpr uint8_t kOidCoreInit = 0x01;
constexpr uint8_t kOidCoreSetConfig = 0x02;
constexpr uint8_t kOidCoreInterfaceError = 0x08;

// Opcodes of the RF group.
constexpr uint8_t kOidRfDiscoverMap = 0x00;
constexpr uint8_t kOidRfDiscover = 0x03;
constexpr uint8_t kOidRfDiscoverSelect = 0x04;
constexpr uint8_t kOidRfIntfActivated = 0x05;
constexpr uint8_t kOidRfDeactivate = 0x06;

// Status codes.
constexpr uint8_t kStatusOk = 0x00;
constexpr uint8_t kStatusRejected = 0x01;
constexpr uint8_t kStatusFailed = 0x03;
constexpr uint8_t kStatusSyntaxError = 0x05;
constexpr uint8_t kStatusSemanticError = 0x06;
constexpr uint8_t kStatusRfTimeout = 0xB2;

// RF protocols, interfaces and the NFC-A poll mode.
constexpr uint8_t kProtocolT2T = 0x02;
constexpr uint8_t kInterfaceFrame = 0x01;
constexpr uint8_t kModeNfcAPoll = 0x00;

// Deactivation types.
constexpr uint8_t kDeactivateIdle = 0x00;
constexpr uint8_t kDeactivateSleep = 0x01;
constexpr uint8_t kDeactivateDiscovery = 0x03;

// Kinds of RF_DISCOVER_NTF: the last one, or more to follow.
constexpr uint8_t kDiscoverLast = 0x00;
constexpr uint8_t kDiscoverMore = 0x02;

// The Type 2 tag READ command: 16 bytes (four blocks of 4) from the block number.
constexpr uint8_t kT2tRead = 0x30;
constexpr size_t kT2tBlockSize = 4;
constexpr size_t kT2tReadSize = 16;

// First header byte of a control packet of the type and group.
constexpr uint8_t header0(uint8_t type, uint8_t group) { return static_cast<uint8_t>(type | group); }

} // namespace nci
