// The simulated I2C master: transfer parsing and routing by address.
#include "platform/board/bus/cI2CBusModel.h"

#include "platform/board/bus/i2c_driver.h"

#include <cstring>

namespace {

// More packets than any chip driver sends in one transfer: the block is refused.
constexpr int32_t kMaxPackets = 64;

} // namespace

// A successful open clears master mode, so each client has to set it again before a transfer.
// Attached chips, the clock value, the switched-on faults and the packet log carry over from
// earlier opens.
DWORD cI2CBusModel::open(DWORD, DWORD)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_open) return ERROR_SHARING_VIOLATION;
  m_open = true;
  m_masterMode = false;
  ++m_openCount;
  return ERROR_SUCCESS;
}

void cI2CBusModel::close()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_open = false;
}

DWORD cI2CBusModel::ioControl(DWORD code, void* in, DWORD inSize, void*, DWORD, DWORD& returned)
{
  returned = 0;
  // Taken before the code is examined, so a control that is made to fail changes nothing: no mode,
  // no clock value, no logged packet.
  const DWORD fault = m_faults.take();
  if (fault != ERROR_SUCCESS) return fault;
  switch (code) {
  case I2C_IOCTL_SET_MASTER_MODE: {
    std::lock_guard<std::mutex> guard(m_lock);
    m_masterMode = true;
    return ERROR_SUCCESS;
  }
  case I2C_IOCTL_SET_CLOCK_RATE: {
    // A wider input is accepted and its first two bytes are used; on a little-endian machine the
    // DWORD 0x00012345 sets 0x2345.
    if (in == nullptr || inSize < sizeof(uint16_t)) return ERROR_INVALID_PARAMETER;
    uint16_t value = 0;
    memcpy(&value, in, sizeof value);
    std::lock_guard<std::mutex> guard(m_lock);
    m_clock = value;
    return ERROR_SUCCESS;
  }
  case I2C_IOCTL_TRANSFER:
    return transfer(in, inSize);
  default:
    return ERROR_NOT_SUPPORTED;
  }
}

// Works in two passes: every packet is checked before the first one runs, so a malformed packet
// late in the list cannot leave the earlier ones half carried out.
DWORD cI2CBusModel::transfer(const void* in, DWORD inSize)
{
  if (in == nullptr || inSize != sizeof(I2C_TRANSFER_BLOCK)) return ERROR_INVALID_PARAMETER;
  I2C_TRANSFER_BLOCK block;
  memcpy(&block, in, sizeof block);
  if (block.pI2CPackets == nullptr || block.iNumPackets <= 0 || block.iNumPackets > kMaxPackets) {
    return ERROR_INVALID_PARAMETER;
  }
  for (int32_t i = 0; i < block.iNumPackets; ++i) {
    const I2C_PACKET& packet = block.pI2CPackets[i];
    const bool known = packet.byRw == I2C_RW_WRITE || packet.byRw == I2C_RW_READ;
    // A write needs at least its address byte, since runPacket() reads buffer[0] and passes on
    // length - 1. A read of 0 bytes is allowed, even with a null buffer.
    const size_t minimum = packet.byRw == I2C_RW_WRITE ? 1 : 0;
    if (!known || packet.wLen < minimum || (packet.wLen > 0 && packet.pbyBuf == nullptr)) {
      return ERROR_INVALID_PARAMETER;
    }
  }

  std::lock_guard<std::mutex> guard(m_lock);
  if (!m_masterMode) return ERROR_NOT_READY;
  // A read goes to the chip the latest address byte with bit 0 set named in this transfer.
  int readTarget = -1;
  for (int32_t i = 0; i < block.iNumPackets; ++i) {
    I2C_PACKET& packet = block.pI2CPackets[i];
    const bool acked = runPacket(packet.byRw, packet.pbyBuf, packet.wLen, readTarget);
    // The count for a write includes the address byte, so address plus one data byte gives 2. The
    // first packet not acknowledged ends the transfer, and the results of the packets after it
    // stay untouched.
    if (packet.lpiResult != nullptr) *packet.lpiResult = acked ? packet.wLen : -1;
    if (!acked) return ERROR_GEN_FAILURE;
  }
  return ERROR_SUCCESS;
}

// Needs m_lock held and a packet that passed the checks in transfer(). The packet is logged
// whether or not it was acknowledged, and readTarget carries the addressed chip on to later reads
// of the same transfer.
bool cI2CBusModel::runPacket(uint8_t rw, uint8_t* buffer, uint16_t length, int& readTarget)
{
  // These defaults are what gets logged for a read with no chip addressed: address 0, no bytes,
  // not acknowledged.
  sPacket logged{0, rw, false, {}, false, m_clock};
  if (rw == I2C_RW_WRITE) {
    // Drops the direction bit: 0x6C and 0x6D both give address 0x36.
    const uint8_t address7 = buffer[0] >> 1;
    logged.address = address7;
    logged.bytes.assign(buffer + 1, buffer + length);
    // Bit 0 only selects the chip for reading; bytes after the address are logged but not handed
    // to it. A refusal also clears a target chosen earlier in the transfer.
    if (buffer[0] & 1) {
      logged.addressOnly = true;
      logged.acked = answers(address7);
      readTarget = logged.acked ? address7 : -1;
    } else {
      // answers() has to come first, because at() throws for an address without a chip. A write of
      // the address byte alone reaches the chip with a count of 0.
      logged.acked = answers(address7) && m_chips.at(address7)->write(buffer + 1, length - 1u);
    }
  } else if (readTarget >= 0) {
    const uint8_t address7 = static_cast<uint8_t>(readTarget);
    logged.address = address7;
    // The chip acknowledged its address byte earlier in this transfer, under the same lock, so an
    // absent or NACKing address delivers no garbage.
    if (m_garbage.count(address7) != 0) {
      for (uint16_t i = 0; i < length; ++i) {
        // The seed runs on from read to read, so successive reads differ while a fresh model
        // repeats the same sequence.
        m_garbageSeed = m_garbageSeed * 1103515245u + 12345u;
        buffer[i] = static_cast<uint8_t>(m_garbageSeed >> 16);
      }
      logged.acked = true;
    } else {
      logged.acked = answers(address7) && m_chips.at(address7)->read(buffer, length);
    }
    if (logged.acked) logged.bytes.assign(buffer, buffer + length);
  }
  m_packets.push_back(std::move(logged));
  return m_packets.back().acked;
}

bool cI2CBusModel::answers(uint8_t address7) const
{
  return m_chips.count(address7) != 0 && m_nack.count(address7) == 0;
}

void cI2CBusModel::attachChip(uint8_t address7, std::shared_ptr<cI2CChipModel> chip)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (chip) {
    m_chips[address7] = std::move(chip);
  } else {
    m_chips.erase(address7);
  }
}

// The flag belongs to the address, not the chip: it outlasts replacing or removing the chip and
// may be set before one is attached.
void cI2CBusModel::setNack(uint8_t address7, bool nack)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (nack) {
    m_nack.insert(address7);
  } else {
    m_nack.erase(address7);
  }
}

void cI2CBusModel::setGarbage(uint8_t address7, bool garbage)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (garbage) {
    m_garbage.insert(address7);
  } else {
    m_garbage.erase(address7);
  }
}

std::vector<cI2CBusModel::sPacket> cI2CBusModel::packets() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_packets;
}

unsigned cI2CBusModel::openCount() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_openCount;
}

uint16_t cI2CBusModel::clock() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_clock;
}

bool cI2CBusModel::masterMode() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_masterMode;
}
