// The Bluetooth audio controller as the Bluetooth menu drives it: the controller's state, its
// device scan, connect and disconnect. The wireless subsystem installs them at start-up; an
// empty slot means the board has no Bluetooth hardware.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Size of the controller's device record.
constexpr size_t BT_DEVICE_RECORD_SIZE = 142;

// One device as the controller reports it, in the controller's own byte layout.
struct BtDeviceRecord {
  static constexpr size_t kAddressSize = 6;
  static constexpr size_t kSignalOffset = 13;
  static constexpr size_t kNameOffset = 14;

  uint8_t bytes[BT_DEVICE_RECORD_SIZE] = {};

  // The 6-byte device address at the start of the record.
  const uint8_t* address() const { return bytes; }
  // The signal strength in dBm.
  int signalDbm() const { return static_cast<int8_t>(bytes[kSignalOffset]); }
  // The UTF-8 name up to its terminator, or to the end of the record when a device sent none.
  std::string name() const;
  // The address as "xx:xx:xx:xx:xx:xx", for the log.
  std::string addressText() const;
};

// The controller's states.
enum eBtControllerState {
  eStNotPowered = 0,
  eStBusy = 1,
  eStReady = 2,
  eStConnected = 3,
  eStFatalError = 4,
  eStNoChange = 5,
};

struct BtControllerHooks {
  // The controller's state; while connected it copies the connected device into `connected`
  // (which may be null).
  std::function<int(BtDeviceRecord* connected)> state;
  // 1 requests a device scan, 0 ends the request.
  std::function<void(int flag)> audioBtScan;
  // Copies the devices of the last finished scan into `devices`; false while no result is ready.
  std::function<bool(std::vector<BtDeviceRecord>& devices)> audioBtGetDevicesList;
  // Connects the device and waits for it (`unused` is not read; the time-out is in 100 ms
  // ticks); true when connected. Stop cancels; it speaks its own failures.
  std::function<bool(const BtDeviceRecord& device, int unused, int timeoutTicks)> btDoConnect;
  // Disconnects the connected device, speaking its progress when `speak` is set; false only
  // when the disconnection did not finish in time.
  std::function<bool(bool speak)> btDoDisconnect;

  // Whether every call is installed; a partial set counts as no controller.
  bool present() const
  {
    return state && audioBtScan && audioBtGetDevicesList && btDoConnect && btDoDisconnect;
  }
};

// The slot of the controller: install() at start-up, get() for a copy.
cHookSlot<BtControllerHooks>& bt_controller_hooks();
