// A chip of 8-bit-addressed byte registers: a write sets the register pointer with its first
// byte and stores the rest from there; a read returns bytes from the pointer on. The pointer
// advances with each byte and wraps at the end of the register file.
#pragma once

#include "platform/board/bus/cI2CChipModel.h"

#include <mutex>
#include <vector>

class cI2CRegisterChip : public cI2CChipModel {
public:
  // A register file of `count` registers (1..256), all 0.
  explicit cI2CRegisterChip(size_t count = 256);

  bool write(const uint8_t* data, size_t count) override;
  bool read(uint8_t* out, size_t count) override;

  // The register's value.
  uint8_t reg(uint8_t index) const;

  // Sets the register as the chip itself would (a status the driver reads).
  void setReg(uint8_t index, uint8_t value);

private:
  mutable std::mutex m_lock;
  std::vector<uint8_t> m_regs;
  size_t m_pointer = 0;
};
