// Register access of the MAX98089 codec inside one ownership of the shared I2C bus, and the
// bus ownership itself. The handle of the ownership belongs to the thread that took it, so
// the jack thread and the export side never see each other's handle.
#pragma once

#include <cstdint>

// Reads one register; false (logged) when there is no bus handle or the transfer failed.
bool max98089ReadRegister(uint8_t reg, uint8_t* value);

// The register's value, 0 when the read failed (already logged); for reads whose failure
// the sequence rides over.
uint8_t max98089ReadOrZero(uint8_t reg);

// Writes one register; false (logged unless there is no bus handle) on failure.
bool max98089WriteRegister(uint8_t reg, uint8_t value);

// Takes the bus for the codec under the caller's name; true when this thread now holds it.
bool max_interface_init(const char* caller = "max_interface_init");

// Gives the bus back when this thread holds it for the codec.
void max_interface_deinit();

// One ownership of the bus for the codec, given back when the object ends.
class cCodecBus {
public:
  explicit cCodecBus(const char* caller = "max_interface_init") : m_held(max_interface_init(caller)) {}
  ~cCodecBus()
  {
    if (m_held) max_interface_deinit();
  }
  cCodecBus(const cCodecBus&) = delete;
  cCodecBus& operator=(const cCodecBus&) = delete;

  // Whether the bus was had.
  bool held() const { return m_held; }

private:
  const bool m_held;
};
