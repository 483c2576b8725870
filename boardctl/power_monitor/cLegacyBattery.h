// The battery of boards without a gauge: the LRADC reading of channel 0 turned into millivolts
// by the two-point calibration, filtered, and turned into a charge estimate with its low and
// critical flags. Each method that changes the word is called with the word's mutex held.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

class cLegacyBattery {
public:
  // Opens "LDC1:" and starts channel 0 sampling; no channel (logged) on invalid calibration or
  // a driver failure.
  void open(uint16_t adcHigh, uint16_t adcLow);

  // Closes the channel.
  void close();

  // Makes the voltage filter start afresh.
  void resetFilter();

  // Takes one reading when the LRADC has a new sample and folds it into the word (millivolts,
  // charge, low and critical flags). Call with the word's mutex held.
  void handle(DWORD& word);

private:
  // The charge estimate of the filtered voltage for the supply state of the word.
  static int estimateCharge(int millivolts, DWORD word);
  void updateFlags(int millivolts, int& estimate, DWORD& word);
  void updateCharge(int estimate, DWORD& word);

  HANDLE m_lradc = nullptr;
  int m_adcHigh = 0;
  int m_adcLow = 0;
  int64_t m_sum = 0;
  uint8_t m_count = 0;
  uint16_t m_lastRaw = 0;
  uint8_t m_lowCount = 0;
  uint8_t m_criticalCount = 0;
  uint8_t m_stepCount = 0;
};
