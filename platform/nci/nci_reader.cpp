// Reader-mode operations on an activated Type 2 tag: the NDEF message of its data area
// (TLV 0x03) read 16 bytes at a time and handed on in pieces, and the presence check.
#include "platform/nci/nci.h"
#include "platform/nci/nci_link.h"
#include "platform/nci/tml.h"
#include "platform/clock/clock.h"

#include <array>
#include <atomic>
#include <cstring>

namespace {

std::atomic<RW_NDEF_PullCallback> g_pullCallback{nullptr};

// How often the presence check asks the tag.
constexpr uint32_t kPresenceIntervalMs = 100;

// The capability container in block 3; the data area starts at block 4.
constexpr size_t kCapabilityOffset = 12;
constexpr uint8_t kNdefMagic = 0xE1;
constexpr size_t kDataAreaOffset = 16;

constexpr uint8_t kTlvNull = 0x00;
constexpr uint8_t kTlvNdef = 0x03;
constexpr uint8_t kTlvTerminator = 0xFE;

// The tag's memory as far as it was read; each READ brings 16 bytes.
class cT2tMemory {
public:
  cT2tMemory() = default;

  // The byte at the offset; false when its READ failed.
  bool byteAt(size_t offset, uint8_t& out)
  {
    const size_t chunk = offset / nci::kT2tReadSize * nci::kT2tReadSize;
    if (!m_valid || chunk != m_chunkStart) {
      if (!read(chunk)) return false;
    }
    out = m_chunk[offset - chunk];
    return true;
  }

private:
  bool read(size_t offset)
  {
    m_valid = false;
    const size_t block = offset / nci::kT2tBlockSize;
    if (block > 0xFF) return false;
    nci::cBusHold bus("NxpNci_ProcessReaderMode");
    if (!bus.held()) return false;
    const uint8_t command[] = {nci::kT2tRead, static_cast<uint8_t>(block)};
    nci::sPacket answer;
    if (!nci::exchangeData(bus.handle(), command, sizeof command, answer)) return false;
    // Sixteen bytes and the controller's status of the exchange.
    if (answer.payloadSize() != nci::kT2tReadSize + 1 || answer.payload()[nci::kT2tReadSize] != nci::kStatusOk) {
      return false;
    }
    memcpy(m_chunk.data(), answer.payload(), nci::kT2tReadSize);
    m_chunkStart = offset;
    m_valid = true;
    return true;
  }

  std::array<uint8_t, nci::kT2tReadSize> m_chunk{};
  size_t m_chunkStart = 0;
  bool m_valid = false;
};

// Finds the NDEF TLV: its value's offset and length; false without one.
bool findNdef(cT2tMemory& memory, size_t end, size_t& at, size_t& length)
{
  size_t offset = kDataAreaOffset;
  while (offset < end) {
    uint8_t tag = 0;
    if (!memory.byteAt(offset++, tag)) return false;
    if (tag == kTlvNull) continue;
    if (tag == kTlvTerminator) return false;
    uint8_t first = 0;
    if (offset >= end || !memory.byteAt(offset++, first)) return false;
    size_t value = first;
    if (first == 0xFF) {
      uint8_t high = 0;
      uint8_t low = 0;
      if (offset + 2 > end || !memory.byteAt(offset, high) || !memory.byteAt(offset + 1, low)) return false;
      offset += 2;
      value = static_cast<size_t>(high) << 8 | low;
    }
    if (tag == kTlvNdef) {
      at = offset;
      length = value;
      return offset + value <= end;
    }
    offset += value;
  }
  return false;
}

int readNdef()
{
  cT2tMemory memory;
  uint8_t magic = 0;
  uint8_t size8 = 0;
  if (!memory.byteAt(kCapabilityOffset, magic) || !memory.byteAt(kCapabilityOffset + 2, size8)) return NXPNCI_ERROR;
  if (magic != kNdefMagic) return NXPNCI_ERROR;
  const size_t end = kDataAreaOffset + size_t{size8} * 8;
  size_t at = 0;
  size_t length = 0;
  if (!findNdef(memory, end, at, length)) return NXPNCI_ERROR;
  const RW_NDEF_PullCallback callback = g_pullCallback.load();
  if (length == 0) {
    if (callback != nullptr) callback(nullptr, 0, 0);
    return NXPNCI_SUCCESS;
  }
  // Pieces go on as they are read, so a long message reaches the callback in parts.
  std::array<uint8_t, NXPNCI_NDEF_PIECE> piece{};
  size_t filled = 0;
  for (size_t i = 0; i < length; ++i) {
    if (!memory.byteAt(at + i, piece[filled])) return NXPNCI_ERROR;
    if (++filled == piece.size() || i + 1 == length) {
      if (callback != nullptr) {
        callback(piece.data(), static_cast<unsigned short>(filled), static_cast<unsigned int>(length));
      }
      filled = 0;
    }
  }
  return NXPNCI_SUCCESS;
}

// Asks the tag for its first blocks until it no longer answers.
int presenceCheck()
{
  for (;;) {
    Sleep(kPresenceIntervalMs);
    nci::cBusHold bus("NxpNci_ProcessReaderMode");
    if (!bus.held()) return NXPNCI_SUCCESS;
    const uint8_t command[] = {nci::kT2tRead, 0x00};
    nci::sPacket answer;
    if (!nci::exchangeData(bus.handle(), command, sizeof command, answer)) return NXPNCI_SUCCESS;
  }
}

} // namespace

void RW_NDEF_RegisterPullCallback(RW_NDEF_PullCallback callback)
{
  g_pullCallback = callback;
}

int NxpNci_ProcessReaderMode(const NxpNci_RfIntf* record, int operation)
{
  // Only Type 2 tags are read here; for others there is nothing to read or watch.
  if (record == nullptr || record->Protocol != PROT_T2T) return NXPNCI_ERROR;
  switch (operation) {
  case READ_NDEF:
    return readNdef();
  case PRESENCE_CHECK:
    return presenceCheck();
  default:
    return NXPNCI_ERROR;
  }
}
