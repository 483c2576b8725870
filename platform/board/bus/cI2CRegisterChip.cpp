// The generic register-file chip.
#include "platform/board/bus/cI2CRegisterChip.h"

#include <algorithm>

// At least one register must exist, or the modulo in the other methods would divide by zero: a
// count of 0 becomes 1, and 300 becomes 256.
cI2CRegisterChip::cI2CRegisterChip(size_t count) : m_regs(std::clamp<size_t>(count, 1, 256), 0) {}

bool cI2CRegisterChip::write(const uint8_t* data, size_t count)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // A write of the address byte alone is acknowledged and leaves the pointer where it was.
  if (count == 0) return true;
  // With 16 registers, a first byte of 0x12 selects register 2.
  m_pointer = data[0] % m_regs.size();
  for (size_t i = 1; i < count; ++i) {
    m_regs[m_pointer] = data[i];
    m_pointer = (m_pointer + 1) % m_regs.size();
  }
  return true;
}

bool cI2CRegisterChip::read(uint8_t* out, size_t count)
{
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t i = 0; i < count; ++i) {
    out[i] = m_regs[m_pointer];
    m_pointer = (m_pointer + 1) % m_regs.size();
  }
  return true;
}

uint8_t cI2CRegisterChip::reg(uint8_t index) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_regs[index % m_regs.size()];
}

void cI2CRegisterChip::setReg(uint8_t index, uint8_t value)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_regs[index % m_regs.size()] = value;
}
