// The board's pin numbers by role: fixed per board, told apart by the hardware kind the
// microcontroller reports (kind 230 has its own wiring; every other kind shares one).
#pragma once

#include "platform/wince/wintypes.h"

enum eBoardPin {
  eBoardPinCodecMode,      // output, cleared before the codec is set up
  eBoardPinLineInDetect,   // input
  eBoardPinMicLineSelect,  // output: microphone or line-in
  eBoardPinFmReset,        // output, high = tuner running
  eBoardPinFmSecond,       // made input, never read
  eBoardPinNfcEnable,      // output (VEN)
  eBoardPinNfcIrq,         // input, high = data ready
  eBoardPinRadioPower,     // output shared by Wi-Fi and Bluetooth
  eBoardPinEspReset,       // output, high = module running
  eBoardPinEspCardEnable,  // output, low = enabled
  eBoardPinUsbHostVbus,    // output; not wired on kind 230
  eBoardPinDeviceLevel,    // input read by the device thread
};

// The pin number of the role on a board of the given hardware kind.
DWORD board_pin(eBoardPin role, int hardwareKind);
