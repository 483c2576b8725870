// I2C transfers and their packets.
#include "boardctl/bus/i2c_transfer.h"

#include "boardctl/log/boardlog.h"
#include "platform/wince/wince.h"

#include <limits>

// Succeeds or fails as a whole; the per-packet outcomes go through the lpiResult pointers that
// run() put in the packets.
BOOL I2CTransfer(HANDLE i2c, I2C_TRANSFER_BLOCK* block)
{
  DWORD returned = 0;
  if (DeviceIoControl(i2c, I2C_IOCTL_TRANSFER, block, sizeof *block, nullptr, 0, &returned, nullptr)) return TRUE;
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_I2C, "I2C_IOCTL_TRANSFER failed, GetLastError = %u.",
       static_cast<unsigned>(GetLastError()));
  return FALSE;
}

cI2CTransfer& cI2CTransfer::write(uint8_t address8, const uint8_t* data, size_t count)
{
  sPart part{I2C_RW_WRITE, {address8}, nullptr, 0};
  // A count of 0 leaves just the address byte and data is not read, so readRegisters can pass null
  // here.
  if (count > 0) part.bytes.insert(part.bytes.end(), data, data + count);
  m_parts.push_back(std::move(part));
  return *this;
}

cI2CTransfer& cI2CTransfer::read(uint8_t* buffer, uint16_t count)
{
  // The buffer pointer is kept, not a copy, so the buffer must stay valid until run() has
  // returned.
  m_parts.push_back(sPart{I2C_RW_READ, {}, buffer, count});
  return *this;
}

bool cI2CTransfer::run(HANDLE i2c)
{
  // Sized before the loop because the packets keep pointers into this vector, and growing it later
  // would leave them dangling. A run refused before the driver call leaves zeros here.
  m_results.assign(m_parts.size(), 0);
  std::vector<I2C_PACKET> packets(m_parts.size());
  for (size_t i = 0; i < m_parts.size(); ++i) {
    sPart& part = m_parts[i];
    I2C_PACKET& packet = packets[i];
    packet.byRw = part.rw;
    if (part.rw == I2C_RW_WRITE) {
      // wLen is 16 bits wide, so 65536 bytes would wrap to 0. The limit of 65535 includes the
      // address byte, which leaves 65534 for the data given to write().
      if (part.bytes.size() > std::numeric_limits<uint16_t>::max()) return false;
      // Points into the part's own vector, which stays unchanged until the driver call returns.
      packet.pbyBuf = part.bytes.data();
      packet.wLen = static_cast<uint16_t>(part.bytes.size());
    } else {
      packet.pbyBuf = part.target;
      packet.wLen = part.count;
    }
    packet.lpiResult = &m_results[i];
  }
  I2C_TRANSFER_BLOCK block{packets.data(), static_cast<int32_t>(packets.size())};
  return I2CTransfer(i2c, &block) != FALSE;
}

// The three packets go to the driver in one call. The builder is a temporary, so its per-packet
// results are gone afterwards and the caller gets just the overall answer.
bool cI2CTransfer::readRegisters(HANDLE i2c, uint8_t address7, uint8_t reg, uint8_t* out, uint16_t count)
{
  return cI2CTransfer()
      .write(i2c_write_address(address7), &reg, 1)
      .write(i2c_read_address(address7), nullptr, 0)
      .read(out, count)
      .run(i2c);
}

bool cI2CTransfer::writeRegisters(HANDLE i2c, uint8_t address7, uint8_t reg, const uint8_t* data, size_t count)
{
  // The register number must lead the data within the same packet: reg 0x40 with data 11 22 33 is
  // sent as address, 40, 11, 22, 33.
  std::vector<uint8_t> bytes{reg};
  if (count > 0) bytes.insert(bytes.end(), data, data + count);
  return cI2CTransfer().write(i2c_write_address(address7), bytes.data(), bytes.size()).run(i2c);
}
