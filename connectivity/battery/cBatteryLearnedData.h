// The fuel gauge of kind-2 boards forgets what it learned about the battery when it loses
// power, so the program keeps a copy of the learned parameters in the settings
// ("battery_learn_params"), gives it back at every start, refreshes it when the gauge has
// learned again, and starts the gauge afresh after the user confirms a new battery. On other
// boards every operation does nothing.
#pragma once

#include <cstdint>
#include <mutex>

struct BatteryState;

class cBatteryLearnedData {
public:
  // The object the program's start-up, player events and menu use.
  static cBatteryLearnedData& getInstance();

  // Restores the saved parameters into the gauge (a new battery when none are saved) and
  // logs a summary of the battery. A new battery is reported at once, or left to the caller
  // when `reportNewBattery` is false; true when a new battery was started.
  bool battery_on_startup(bool reportNewBattery = true);

  // At most once an hour: reads the gauge, logs a summary every 60 hours, and saves the
  // parameters when the gauge's cycle value has moved to an even number.
  void battery_poll();

  // Asks the user to confirm a replaced battery and starts the gauge afresh; false when
  // declined, failed, or the board has no gauge.
  bool battery_replced_confirm();

private:
  // Gives the saved parameters to the gauge; without saved ones, treats the battery as new.
  bool _db_to_chip(bool reportNewBattery);
  // Saves the gauge's parameters; false, settings unchanged, when the gauge cannot give them.
  bool batteryChipToDb();
  // Quick-starts the gauge for a new battery and saves its fresh parameters; says so when
  // `report` is set.
  bool batteryReplaced(bool report);
  // Logs charge, voltage and current.
  void _battery_dump_data(const BatteryState& state);

  // Guards the three values below and keeps gauge sequences of two threads apart.
  std::mutex m_lock;
  uint32_t m_lastCycles = 0;
  uint32_t m_lastPollTick = 0;
  uint32_t m_lastDumpTick = 0;
};

// The program's calls: start-up step, the player events' hourly upkeep, the menu action. The
// start-up step leaves a new battery's report to the caller (start-up says it in its place)
// and is true when that report is due.
bool battery_on_startup();
// Whether the start-up step will speak: a board with the gauge whose learned data was never
// stored takes the new-battery road, which announces itself. Otherwise it only talks to the
// gauge and logs.
bool battery_on_startup_speaks();
// The new battery's report: "Батарея заменена".
void battery_report_replaced();
void battery_poll();
bool battery_replced_confirm();
