// What the Bluetooth controller asks of the board beyond its own serial port and enable pin:
// the board kind, the module's share of the radio power, and the loudspeaker's mute while a
// headset plays the sound. Tests put a recording board in its place.
#pragma once

class cBtBoard {
public:
  // The board kind that carries the module.
  static constexpr int kKindWithModule = 2;

  virtual ~cBtBoard() = default;
  // 0, 1 or 2.
  virtual int boardKind() = 0;
  // Requests the radio power for the module; true when the board took it.
  virtual bool btPowerOn() = 0;
  // Drops the module's request for the radio power.
  virtual void btPowerOff() = 0;
  // Mutes (true) or unmutes the loudspeaker.
  virtual void setMuteSpk(bool mute) = 0;
};

// The real board: the hardware bridge's cached kind and boardctl's calls.
cBtBoard& bt_board();
