// A sound bridge double for the volume and equaliser tests: it notes every request in order
// ("volume 15 15", "update", "record 1", "line-in?", "pass-through on", "eq on") and keeps the
// last equaliser block.
#pragma once

#include "sound/volume/cSoundBridge.h"

#include <array>
#include <string>
#include <vector>

class cSoundBridgeDouble : public cSoundBridge {
public:
  cSoundBridgeDouble() { sound_bridge_install(this); }
  ~cSoundBridgeDouble() override { sound_bridge_install(nullptr); }

  void setVolumeBytes(std::uint8_t speaker, std::uint8_t headphone) override
  {
    calls.push_back("volume " + std::to_string(speaker) + " " + std::to_string(headphone));
  }
  void UpdateVolumeRegisters() override { calls.push_back("update"); }
  bool audioSelectRecord(int input) override
  {
    calls.push_back("record " + std::to_string(input));
    return true;
  }
  bool audioIsLineInJack() override
  {
    calls.push_back("line-in?");
    return false;
  }
  bool audioSetPassThrough(bool on) override
  {
    calls.push_back(on ? "pass-through on" : "pass-through off");
    return true;
  }
  bool audioSetEq(const std::uint8_t* bands, bool enable) override
  {
    calls.push_back(enable ? "eq on" : "eq off");
    std::copy(bands, bands + eqBlock.size(), eqBlock.begin());
    return true;
  }

  std::vector<std::string> calls;
  std::array<std::uint8_t, 100> eqBlock{};
};
