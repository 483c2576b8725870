// What a wave device moves its bytes through: a back end for output (null, capture, sound card)
// or a source for input (WAV file, silence, sound card).
#pragma once

#include <cstddef>
#include <cstdint>

class iWavePort {
public:
  virtual ~iWavePort() = default;

  // True when the device itself paces the bytes by program time; false when transfer blocks
  // at the hardware's pace.
  virtual bool paced() const = 0;

  // Output: these bytes have been played. Input: fill these bytes with what was recorded.
  virtual void transfer(uint8_t* data, size_t bytes) = 0;
};
