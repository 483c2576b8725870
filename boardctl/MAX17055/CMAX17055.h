// The MAX17055 fuel gauge of hardware kind 320 on the shared I2C bus: configuration after a
// power-on reset, the battery state record, saving and restoring the learned parameters, the
// quick start for a new battery, the gauge's share of the power status word, and a CSV trace
// of every register access in "\external card\OTK\battery.csv" when that folder exists.
#pragma once

#include "boardctl/MAX17055/battery_state.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

// Register numbers used by the driver.
enum eMax17055Reg : uint8_t {
  eRegStatus = 0x00,
  eRegRepCap = 0x05,
  eRegRepSOC = 0x06,
  eRegTemp = 0x08,
  eRegVCell = 0x09,
  eRegCurrent = 0x0A,
  eRegAvgCurrent = 0x0B,
  eRegMixSOC = 0x0D,
  eRegMixCapNom = 0x0F,
  eRegFullCapRep = 0x10,
  eRegCycles = 0x17,
  eRegDesignCap = 0x18,
  eRegIchgTerm = 0x1E,
  eRegFullCapNom = 0x23,
  eRegMiscCFG = 0x2B,
  eRegRComp0 = 0x38,
  eRegTempCo = 0x39,
  eRegVEmpty = 0x3A,
  eRegFStat = 0x3D,
  eRegDQAcc = 0x45,
  eRegDPAcc = 0x46,
  eRegSoftWakeup = 0x60,
  eRegHibCFG = 0xBA,
  eRegModelCFG = 0xDB,
  eRegVFSOC = 0xFF,
};

// The longest learned-parameters text, without its terminating zero.
constexpr size_t MAX17055_LEARNED_TEXT_MAX = 29;

class CMAX17055 {
public:
  // Configures the gauge after a power-on reset, then marks the driver initialised whatever
  // came of it.
  void init();

  // Configures the gauge when its POR bit is set (or always, when forced); false when the
  // status could not be read or the gauge stopped answering during the sequence.
  bool initOnPor(bool force);

  // Fills the record (mask words left alone); true when every read succeeded and FStat says
  // the data is ready. False and the record untouched before init.
  bool getBatteryState(BatteryState* state);

  // Writes "RComp0,TempCo,FullCapRep,Cycles,FullCapNom" into the buffer (at least 30 bytes);
  // false, buffer emptied, when any read failed.
  bool retrieveBatteryLearnedParams(char* buffer);

  // Restores the five numbers of that text; false, nothing written, unless five numbers parse.
  bool restoreBatteryLearnedParams(const char* text);

  // Starts the gauge afresh for a new battery of the design capacity (mAh); false when the
  // bus could not be had or the gauge stopped answering.
  bool quickStartBattery(int designCapacity, bool reinit);

  // Whether init has run.
  bool initialised() const { return m_initialised; }

  // Forgets init (library unload, tests).
  void reset() { m_initialised = false; }

private:
  std::atomic<bool> m_initialised{false};
};

// The one gauge driver of the process.
CMAX17055& max17055();

// Folds the gauge's state into the power status word (charge byte, millivolts, low and
// critical flags); false, with the charge marked invalid, when the state could not be read.
bool FillPowerStatusFromGauge(DWORD& word);

// Appends the battery state line to the CSV trace (nothing when the folder is absent).
void LogBatteryStateCsv();
