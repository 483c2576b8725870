// The key path's view of the hardware bridge: the requests it makes of the board (LED, jacks,
// output, volume registers, power). The bridge proper implements it and start-up installs it;
// until then every request fails at once, as with a bridge whose board did not start.
#pragma once

#include "platform/wince/wintypes.h"

class cBoardBridge {
public:
  virtual ~cBoardBridge() = default;

  // The board kind of the cached hardware identity (0, 1, or 2 for the board with Bluetooth).
  virtual int boardKind() = 0;
  // Switches LED 0; true when the board did it.
  virtual bool userSetled(bool on) = 0;
  // Whether headphones are plugged in.
  virtual bool audioIsPhoneJack() = 0;
  // Whether a line-in plug is present.
  virtual bool audioIsLineInJack() = 0;
  // Selects the audio output; true on success.
  virtual bool audioSelectOutput(int output, bool flag) = 0;
  // Sends the current speaker and headphone volume bytes to the codec.
  virtual void UpdateVolumeRegisters() = 0;
  // Writes the 32-bit power status word (0 when the board cannot answer); returns `status`.
  virtual DWORD* powerGetstatus(DWORD* status) = 0;
  // Puts the device to sleep; returns after wake, true when it slept.
  virtual bool powerSleep() = 0;
  // Switches the device off; true when the request was taken.
  virtual bool powerOff() = 0;
};

// Answers like a bridge whose board never started: every request fails at once. The key path
// uses it until a bridge is installed; tests derive their bridges from it.
class cNoBoardBridge : public cBoardBridge {
public:
  int boardKind() override { return 0; }
  bool userSetled(bool) override { return false; }
  bool audioIsPhoneJack() override { return false; }
  bool audioIsLineInJack() override { return false; }
  bool audioSelectOutput(int, bool) override { return false; }
  void UpdateVolumeRegisters() override {}
  DWORD* powerGetstatus(DWORD* status) override
  {
    *status = 0;
    return status;
  }
  bool powerSleep() override { return false; }
  bool powerOff() override { return false; }
};

// Makes `bridge` the one the key path uses (null: back to the failing stand-in). Not owned.
void board_bridge_install(cBoardBridge* bridge);

// The installed bridge; never null.
cBoardBridge& board_bridge();
