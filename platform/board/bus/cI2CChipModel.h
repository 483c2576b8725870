// A chip on the simulated I2C bus. The bus routes each packet by the address byte: a write
// hands the chip the bytes after the address; a read after the chip was addressed for
// reading asks it for bytes. Register models of the codec, tuner, gauge and NFC controller
// derive from it.
#pragma once

#include <cstddef>
#include <cstdint>

class cI2CChipModel {
public:
  virtual ~cI2CChipModel() = default;

  // Takes the bytes of a write addressed to the chip; false when the chip does not
  // acknowledge. Called with the bus's lock held: never reach back into the bus.
  virtual bool write(const uint8_t* data, size_t count) = 0;

  // Fills count bytes for a read; false when the chip does not acknowledge.
  virtual bool read(uint8_t* out, size_t count) = 0;
};
