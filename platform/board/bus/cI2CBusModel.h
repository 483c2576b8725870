// The simulated I2C master driver behind "I2C1:". It takes master mode and the 16-bit clock
// value, parses transfer blocks and routes each packet by its address byte to the chip model
// registered at that address. Every packet is logged; a chip can be made to NACK or to answer
// garbage, and whole transfers can be made to fail.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/board/bus/cI2CChipModel.h"
#include "platform/wince/cDeviceModel.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

class cI2CBusModel : public cDeviceModel {
public:
  // One packet as the bus saw it: the 7-bit address it reached (for a read, the chip last
  // addressed for reading), the bytes written after the address or delivered by the read,
  // whether the chip acknowledged, and the clock value in force.
  struct sPacket {
    uint8_t address;
    uint8_t rw;
    bool addressOnly;
    std::vector<uint8_t> bytes;
    bool acked;
    uint16_t clock;
  };

  // The driver allows one open at a time (the bus is opened without sharing).
  DWORD open(DWORD access, DWORD shareMode) override;
  void close() override;
  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override;

  // Puts a chip at the 7-bit address (replacing one there); null removes it.
  void attachChip(uint8_t address7, std::shared_ptr<cI2CChipModel> chip);

  // Makes the chip at the address stop (or resume) acknowledging.
  void setNack(uint8_t address7, bool nack);

  // Makes reads from the chip at the address deliver garbage instead of its answer.
  void setGarbage(uint8_t address7, bool garbage);

  // Every packet run so far, in order.
  std::vector<sPacket> packets() const;

  // How often the bus was opened, and the clock value (low 16 bits) last set.
  unsigned openCount() const;
  uint16_t clock() const;

  // Whether master mode was set since the last open.
  bool masterMode() const;

  // Makes the next controls (master mode, clock, transfers) fail.
  cFaultSwitch& faults() { return m_faults; }

private:
  DWORD transfer(const void* in, DWORD inSize);
  // Runs one packet; false when the chip did not acknowledge.
  bool runPacket(uint8_t rw, uint8_t* buffer, uint16_t length, int& readTarget);
  bool answers(uint8_t address7) const;

  mutable std::mutex m_lock;
  std::map<uint8_t, std::shared_ptr<cI2CChipModel>> m_chips;
  std::set<uint8_t> m_nack;
  std::set<uint8_t> m_garbage;
  std::vector<sPacket> m_packets;
  unsigned m_openCount = 0;
  bool m_open = false;
  bool m_masterMode = false;
  uint16_t m_clock = 0;
  uint32_t m_garbageSeed = 0x2545F491u;
  cFaultSwitch m_faults;
};
