// The MAX98089 codec as a register file on the simulated I2C bus: writes land in its
// registers and are recorded in order; the jack status (0x02) follows the headphone plug and
// the revision (0xFF) is fixed, both read-only to the driver. It can be told to stop
// acknowledging writes.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/board/bus/cI2CRegisterChip.h"

#include <cstdint>
#include <vector>

class cMax98089Model : public cI2CRegisterChip {
public:
  // What the revision register answers.
  static constexpr uint8_t kRevision = 0x40;
  static constexpr uint8_t kJackStatus = 0x02;
  static constexpr uint8_t kRevisionRegister = 0xFF;

  // One register write the chip took.
  struct sWrite {
    uint8_t reg;
    uint8_t value;
    bool operator==(const sWrite& other) const { return reg == other.reg && value == other.value; }
  };

  cMax98089Model();

  // Stores and records the bytes; false (nothing stored) while a fault is armed.
  bool write(const uint8_t* data, size_t count) override;

  // Sets the jack sense bits of the status register as plugged headphones do.
  void setHeadphoneSense(bool present);

  // Every write taken so far, in order; clearWrites forgets them.
  std::vector<sWrite> writes() const;
  void clearWrites();

  // Arms writes that the chip does not acknowledge.
  cFaultSwitch& faults() { return m_faults; }

private:
  // Guards the write log and the driver's writes against the jack sense changing under them.
  mutable std::mutex m_modelLock;
  std::vector<sWrite> m_writes;
  cFaultSwitch m_faults;
};
