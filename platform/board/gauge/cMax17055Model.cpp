// The simulated fuel gauge.
#include "platform/board/gauge/cMax17055Model.h"

#include <algorithm>
#include <cmath>

namespace {

// Register defaults after a power-on reset (the gauge's own, as far as the driver sees them).
constexpr uint16_t kDefaultDesignCap = 0x0BB8;
constexpr uint16_t kDefaultHibCFG = 0x870C;
constexpr uint16_t kDefaultModelCFG = 0x0400;
constexpr uint16_t kDefaultMiscCFG = 0x3870;
constexpr uint16_t kDefaultRComp0 = 0x0070;
constexpr uint16_t kDefaultTempCo = 0x223E;
constexpr uint16_t kDefaultVEmpty = 0xA561;
constexpr uint16_t kDefaultFullCap = 0x0BB8;

uint16_t toRegister(double value, double lsb)
{
  const long raw = std::lround(value / lsb);
  return static_cast<uint16_t>(static_cast<int16_t>(std::clamp<long>(raw, -32768, 65535)));
}

}  // namespace

cMax17055Model::cMax17055Model()
{
  powerOnReset();
  // Must follow the reset, which clears the registers and sets the full capacity that RepCap is
  // worked out from: 50 % of 0x0BB8 (3000) is 1500.
  setBattery(50, 3800);
}

void cMax17055Model::resetLocked(unsigned notReadyReads)
{
  // Charge and cell voltage are saved across the fill, as a chip reset does not change the
  // battery. Current, temperature and RepCap stay 0 until the next setBattery(). The caller must
  // hold m_lock.
  const uint16_t soc = m_regs[kRepSOC];
  const uint16_t vcell = m_regs[kVCell];
  m_regs.fill(0);
  m_regs[kStatus] = kStatusPor;
  m_regs[kFStat] = kFStatNotReady;
  m_regs[kDesignCap] = kDefaultDesignCap;
  m_regs[kHibCFG] = kDefaultHibCFG;
  m_regs[kModelCFG] = kDefaultModelCFG;
  m_regs[kMiscCFG] = kDefaultMiscCFG;
  m_regs[kRComp0] = kDefaultRComp0;
  m_regs[kTempCo] = kDefaultTempCo;
  m_regs[kVEmpty] = kDefaultVEmpty;
  m_regs[kFullCapRep] = kDefaultFullCap;
  m_regs[kFullCapNom] = kDefaultFullCap;
  m_regs[kRepSOC] = m_regs[kMixSOC] = m_regs[kVFSOC] = soc;
  m_regs[kVCell] = vcell;
  m_notReadyReads = notReadyReads;
  m_refreshLeft = 0;
  m_highByte = false;
}

void cMax17055Model::powerOnReset(unsigned notReadyReads)
{
  std::lock_guard<std::mutex> guard(m_lock);
  resetLocked(notReadyReads);
  // The countdown in readWordLocked() clears the bit only on going from 1 to 0, so a count of 0
  // has to clear it here.
  if (notReadyReads == 0) m_regs[kFStat] &= static_cast<uint16_t>(~kFStatNotReady);
}

void cMax17055Model::setRefreshReads(unsigned reads)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_refreshReads = reads;
}

bool cMax17055Model::write(const uint8_t* data, size_t count)
{
  if (m_writeFaults.take() != ERROR_SUCCESS) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  if (count == 0) return true;
  // The first byte selects the register; a write of that byte alone just sets the place for the
  // next read.
  m_pointer = data[0];
  m_highByte = false;
  // Words come low byte first: 18 B8 0B stores 0x0BB8 in register 0x18. A trailing byte without
  // its partner is ignored.
  for (size_t i = 1; i + 1 < count; i += 2) {
    const uint16_t value = static_cast<uint16_t>(data[i] | (data[i + 1] << 8));
    // Logged before the stuck check, so the log also shows writes that had no effect.
    m_writes.push_back(sWrite{m_pointer, value});
    if (m_stuck.count(m_pointer) == 0) {
      m_regs[m_pointer] = value;
      // Starts the countdown after which reads of ModelCFG show the refresh bit cleared.
      if (m_pointer == kModelCFG && (value & kModelRefresh) != 0) m_refreshLeft = m_refreshReads;
    }
    ++m_pointer;
  }
  return true;
}

uint16_t cMax17055Model::readWordLocked(uint8_t index)
{
  // Taken before the countdowns, so the read that ends one still shows the bit set: with a count
  // of 2, two reads see it and the third does not.
  const uint16_t value = m_regs[index];
  if (index == kFStat && m_notReadyReads > 0 && --m_notReadyReads == 0) {
    m_regs[kFStat] &= static_cast<uint16_t>(~kFStatNotReady);
  }
  if (index == kModelCFG && m_refreshLeft > 0 && --m_refreshLeft == 0) {
    m_regs[kModelCFG] &= static_cast<uint16_t>(~kModelRefresh);
  }
  return value;
}

bool cMax17055Model::read(uint8_t* out, size_t count)
{
  if (m_readFaults.take() != ERROR_SUCCESS) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  for (size_t i = 0; i < count; ++i) {
    if (!m_highByte) {
      // Both halves come from one latched word, so it cannot change between them and a countdown
      // moves once per word. The phase carries over between calls, so a word may be read in two
      // one-byte reads.
      m_readLatch = readWordLocked(m_pointer);
      out[i] = static_cast<uint8_t>(m_readLatch & 0xFF);
    } else {
      out[i] = static_cast<uint8_t>(m_readLatch >> 8);
      ++m_pointer;
    }
    m_highByte = !m_highByte;
  }
  return true;
}

void cMax17055Model::setBattery(double percent, double millivolts, double currentMa, double temperatureC)
{
  std::lock_guard<std::mutex> guard(m_lock);
  const uint16_t soc = toRegister(percent, 1.0 / 256);
  m_regs[kRepSOC] = m_regs[kMixSOC] = m_regs[kVFSOC] = soc;
  m_regs[kVCell] = toRegister(millivolts, 0.078125);
  m_regs[kCurrent] = toRegister(currentMa, 0.15625);
  m_regs[kAvgCurrent] = toRegister(currentMa, 0.15625);
  m_regs[kTemp] = toRegister(temperatureC, 1.0 / 256);
  // Only the capacity uses the clamped percentage; the charge registers above take the value as
  // given.
  m_regs[kRepCap] = static_cast<uint16_t>(m_regs[kFullCapRep] * std::clamp(percent, 0.0, 100.0) / 100);
}

void cMax17055Model::setEmptyDetected(bool empty)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Changes just this bit, leaving the not-ready and full flags as they are.
  m_regs[kFStat] = static_cast<uint16_t>(empty ? m_regs[kFStat] | kFStatEmpty : m_regs[kFStat] & ~kFStatEmpty);
}

void cMax17055Model::setFullyCharged(bool full)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_regs[kFStat] = static_cast<uint16_t>(full ? m_regs[kFStat] | kFStatFull : m_regs[kFStat] & ~kFStatFull);
}

void cMax17055Model::learn(unsigned cycles)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Cycles counts in steps of 1 % of a full cycle; the capacity fades about 0.02 % a cycle.
  m_regs[kCycles] = static_cast<uint16_t>(m_regs[kCycles] + cycles * 100);
  // Multiplies before dividing to keep precision in whole numbers: 10 cycles on 3000 take off
  // 30000 / 5000 = 6, leaving 2994.
  const uint16_t faded = static_cast<uint16_t>(m_regs[kFullCapNom] - m_regs[kFullCapNom] * cycles / 5000);
  m_regs[kFullCapNom] = faded;
  m_regs[kFullCapRep] = faded;
  m_regs[kRComp0] = static_cast<uint16_t>(m_regs[kRComp0] + cycles);
  m_regs[kTempCo] = static_cast<uint16_t>(m_regs[kTempCo] - cycles);
}

uint16_t cMax17055Model::reg(uint8_t index) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Unlike a read over the bus, this does not advance the not-ready or refresh countdowns.
  return m_regs[index];
}

void cMax17055Model::setReg(uint8_t index, uint16_t value)
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Bypasses the stuck set, the write log and the refresh countdown.
  m_regs[index] = value;
}

void cMax17055Model::setStuck(uint8_t index, bool stuck)
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (stuck) {
    // Bus writes to this register still succeed and are logged, but its value stays; setReg() and
    // the model's own updates can still change it.
    m_stuck.insert(index);
  } else {
    m_stuck.erase(index);
  }
}

std::vector<cMax17055Model::sWrite> cMax17055Model::writes() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_writes;
}

void cMax17055Model::clearWrites()
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_writes.clear();
}
