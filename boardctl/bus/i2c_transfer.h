// I2C transfers in the driver's packet form: a list of write and read packets handed to the
// "I2C1:" driver in one call. The device address travels as the first byte of a write; a
// register read is write {address, register}, write {address | 1}, read n bytes.
#pragma once

#include "platform/board/bus/i2c_driver.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Hands the block to the driver; FALSE (logged) unless the driver accepted the whole transfer.
BOOL I2CTransfer(HANDLE i2c, I2C_TRANSFER_BLOCK* block);

// Builds one transfer of several packets; the bytes of writes are copied in.
class cI2CTransfer {
public:
  // Adds a write packet: the 8-bit address byte, then the bytes.
  cI2CTransfer& write(uint8_t address8, const uint8_t* data, size_t count);

  // Adds a read packet of count bytes into the caller's buffer.
  cI2CTransfer& read(uint8_t* buffer, uint16_t count);

  // Runs the packets as one transfer; true when the driver accepted it.
  bool run(HANDLE i2c);

  // What the driver reported for packet i of the last run.
  int32_t result(size_t i) const { return m_results.at(i); }

  // Reads count bytes from the chip's registers starting at reg.
  static bool readRegisters(HANDLE i2c, uint8_t address7, uint8_t reg, uint8_t* out, uint16_t count);

  // Writes count bytes to the chip's registers starting at reg, in one packet.
  static bool writeRegisters(HANDLE i2c, uint8_t address7, uint8_t reg, const uint8_t* data, size_t count);

private:
  struct sPart {
    uint8_t rw;
    std::vector<uint8_t> bytes;
    uint8_t* target;
    uint16_t count;
  };
  std::vector<sPart> m_parts;
  std::vector<int32_t> m_results;
};
