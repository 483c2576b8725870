// The codec's register file with its read-only registers.
#include "platform/board/codec/cMax98089Model.h"

namespace {

// Both sense bits: whichever mask the driver's detect setting asks for, they match it.
constexpr uint8_t JACK_SENSE_BITS = 0xC0;

} // namespace

cMax98089Model::cMax98089Model()
{
  setReg(kRevisionRegister, kRevision);
}

bool cMax98089Model::write(const uint8_t* data, size_t count)
{
  if (m_faults.take() != ERROR_SUCCESS) return false;
  if (count == 0) return true;
  // Held across the restore below, so a plug sensed meanwhile is not written over.
  std::lock_guard<std::mutex> guard(m_modelLock);
  const uint8_t status = reg(kJackStatus);
  cI2CRegisterChip::write(data, count);
  // The driver cannot change what the chip senses or its revision.
  setReg(kJackStatus, status);
  setReg(kRevisionRegister, kRevision);
  for (size_t i = 1; i < count; ++i) m_writes.push_back(sWrite{static_cast<uint8_t>(data[0] + i - 1), data[i]});
  return true;
}

void cMax98089Model::setHeadphoneSense(bool present)
{
  std::lock_guard<std::mutex> guard(m_modelLock);
  const uint8_t status = reg(kJackStatus);
  setReg(kJackStatus, present ? static_cast<uint8_t>(status | JACK_SENSE_BITS)
                              : static_cast<uint8_t>(status & ~JACK_SENSE_BITS));
}

std::vector<cMax98089Model::sWrite> cMax98089Model::writes() const
{
  std::lock_guard<std::mutex> guard(m_modelLock);
  return m_writes;
}

void cMax98089Model::clearWrites()
{
  std::lock_guard<std::mutex> guard(m_modelLock);
  m_writes.clear();
}
