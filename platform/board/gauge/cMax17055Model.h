// The MAX17055 fuel gauge on the simulated I2C bus: 16-bit registers sent low byte first, a
// power-on reset that raises the POR bit and holds "data not ready" for a few FStat reads, a
// model refresh that clears ModelCFG bit 15 after a few reads, and a learning step that moves
// the learned parameters as the gauge does over charge cycles. The battery is set by the test.
// Reads and writes can be made to fail, and registers made to ignore writes.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/board/bus/cI2CChipModel.h"

#include <array>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

class cMax17055Model : public cI2CChipModel {
public:
  // Register numbers with a behaviour of their own.
  static constexpr uint8_t kStatus = 0x00;
  static constexpr uint8_t kRepCap = 0x05;
  static constexpr uint8_t kRepSOC = 0x06;
  static constexpr uint8_t kTemp = 0x08;
  static constexpr uint8_t kVCell = 0x09;
  static constexpr uint8_t kCurrent = 0x0A;
  static constexpr uint8_t kAvgCurrent = 0x0B;
  static constexpr uint8_t kMixSOC = 0x0D;
  static constexpr uint8_t kFullCapRep = 0x10;
  static constexpr uint8_t kCycles = 0x17;
  static constexpr uint8_t kDesignCap = 0x18;
  static constexpr uint8_t kFullCapNom = 0x23;
  static constexpr uint8_t kMiscCFG = 0x2B;
  static constexpr uint8_t kRComp0 = 0x38;
  static constexpr uint8_t kTempCo = 0x39;
  static constexpr uint8_t kVEmpty = 0x3A;
  static constexpr uint8_t kFStat = 0x3D;
  static constexpr uint8_t kHibCFG = 0xBA;
  static constexpr uint8_t kModelCFG = 0xDB;
  static constexpr uint8_t kVFSOC = 0xFF;

  static constexpr uint16_t kStatusPor = 0x0002;
  static constexpr uint16_t kFStatNotReady = 0x0001;
  static constexpr uint16_t kFStatFull = 0x0080;
  static constexpr uint16_t kFStatEmpty = 0x0100;
  static constexpr uint16_t kModelRefresh = 0x8000;

  // One register write as the gauge took it.
  struct sWrite {
    uint8_t reg;
    uint16_t value;
  };

  // A gauge just powered on (see powerOnReset) with a half-charged battery.
  cMax17055Model();

  bool write(const uint8_t* data, size_t count) override;
  bool read(uint8_t* out, size_t count) override;

  // A power-on reset: the registers take their defaults, Status shows POR, and FStat reports
  // "data not ready" for the next `notReadyReads` reads of it.
  void powerOnReset(unsigned notReadyReads = 3);

  // How many reads of ModelCFG show bit 15 after a refresh was written.
  void setRefreshReads(unsigned reads);

  // The battery the gauge measures: charge %, cell mV, current and average current in mA,
  // temperature in degrees C.
  void setBattery(double percent, double millivolts, double currentMa = 0, double temperatureC = 25);

  // FStat's empty-detected and fully-charged bits.
  void setEmptyDetected(bool empty);
  void setFullyCharged(bool full);

  // The gauge's learning over `cycles` charge cycles: Cycles counts up, the capacity fades
  // and RComp0 and TempCo adapt.
  void learn(unsigned cycles);

  // A register value as it stands, and setting one as the gauge itself would.
  uint16_t reg(uint8_t index) const;
  void setReg(uint8_t index, uint16_t value);

  // Writes to the register are acknowledged and ignored (a write that does not stick).
  void setStuck(uint8_t index, bool stuck);

  // Every register write so far, in order; forgetting them.
  std::vector<sWrite> writes() const;
  void clearWrites();

  // Makes the next reads or writes fail (the gauge does not acknowledge).
  cFaultSwitch& readFaults() { return m_readFaults; }
  cFaultSwitch& writeFaults() { return m_writeFaults; }

private:
  void resetLocked(unsigned notReadyReads);
  uint16_t readWordLocked(uint8_t index);

  mutable std::mutex m_lock;
  std::array<uint16_t, 256> m_regs{};
  std::set<uint8_t> m_stuck;
  std::vector<sWrite> m_writes;
  uint8_t m_pointer = 0;
  bool m_highByte = false;
  uint16_t m_readLatch = 0;
  unsigned m_notReadyReads = 0;
  unsigned m_refreshReads = 2;
  unsigned m_refreshLeft = 0;
  cFaultSwitch m_readFaults;
  cFaultSwitch m_writeFaults;
};
