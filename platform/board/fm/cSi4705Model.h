// The Si4705 FM tuner on the simulated I2C bus: a command processor for the commands the
// tuner driver sends (power-up, revision, properties, interrupt status, tune, seek, tune
// status) over a configurable list of stations. Seeks step by the programmed spacing within
// the programmed band and stop at a station whose signal passes the programmed thresholds, or
// at the band limit. It records the latest commands and can be told to fail. A new tuner
// hears a few demo stations until it is given its own list.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/board/bus/cI2CChipModel.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class cSi4705Model : public cI2CChipModel {
public:
  // A station on the air: frequency in 10 kHz units, RSSI in dBuV, SNR in dB.
  struct sStation {
    uint16_t frequency;
    uint8_t rssi;
    uint8_t snr;
  };

  // The stations a new tuner hears: a handful spread over the band, all strong enough to be
  // found at every sensitivity.
  static std::vector<sStation> demoStations();

  cSi4705Model();

  // Runs the command the bytes carry; false (nothing run) while a fault is armed.
  bool write(const uint8_t* data, size_t count) override;
  // Delivers the last command's answer, zeros past its end.
  bool read(uint8_t* out, size_t count) override;

  // The stations a tune or seek can find, and the list as it stands.
  void setStations(std::vector<sStation> stations);
  std::vector<sStation> stations() const;

  // The component major, component minor and chip revision characters GET_REV tells.
  void setRevision(char componentMajor, char componentMinor, char chipRevision);

  // When set, tunes and seeks never complete (the driver's status wait runs out).
  void setStuck(bool stuck);

  // The commands received (command byte first), in order, the latest 4096 of them;
  // clearCommands forgets them.
  std::vector<std::vector<uint8_t>> commands() const;
  void clearCommands();

  // A property's value as last set (0 when never set).
  uint16_t property(uint16_t id) const;

  // Whether POWER_UP was taken, and the frequency tuned.
  bool poweredUp() const;
  uint16_t frequency() const;

  // Arms commands that the chip does not acknowledge.
  cFaultSwitch& faults() { return m_faults; }

private:
  // Runs one command; fills the answer a following read delivers.
  void execute(const std::vector<uint8_t>& command);
  void tune(uint16_t frequency);
  void seek(bool up, bool wrap);
  const sStation* stationAt(uint16_t frequency) const;
  bool receivable(uint16_t frequency) const;
  uint16_t prop(uint16_t id, uint16_t otherwise) const;

  mutable std::mutex m_lock;
  std::vector<sStation> m_stations;
  std::deque<std::vector<uint8_t>> m_commands;
  std::map<uint16_t, uint16_t> m_properties;
  std::vector<uint8_t> m_answer;
  uint8_t m_revision[3] = {'2', '0', 'B'};
  bool m_poweredUp = false;
  bool m_stuck = false;
  bool m_tuneComplete = false;
  bool m_bandLimit = false;
  uint16_t m_frequency = 0;
  cFaultSwitch m_faults;
};
