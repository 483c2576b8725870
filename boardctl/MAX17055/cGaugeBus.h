// One ownership of the shared I2C bus for the gauge, with its register access: reads and
// writes of 16-bit registers (low byte first), each traced to the CSV file.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>
#include <optional>

class cGaugeBus {
public:
  // Takes the bus for the caller; a bus that cannot be had is traced and leaves !isOpen().
  explicit cGaugeBus(const char* caller);
  // Gives the bus back when it was taken.
  ~cGaugeBus();
  cGaugeBus(const cGaugeBus&) = delete;
  cGaugeBus& operator=(const cGaugeBus&) = delete;

  // Whether the bus is held.
  bool isOpen() const { return m_i2c != INVALID_HANDLE_VALUE; }

  // Gives the bus back, pauses and takes it again (lets other drivers in during a long wait);
  // whether it is held again.
  bool reopen(uint32_t pauseMs);

  // The register's value; empty when the transfer failed.
  std::optional<uint16_t> read(uint8_t reg);

  // Writes the register; whether the gauge took it.
  bool write(uint8_t reg, uint16_t value);

  // Writes, waits 1 ms and reads back, up to four writes until the value sticks; the last
  // value read (empty when no read-back succeeded).
  std::optional<uint16_t> writeAndVerify(uint8_t reg, uint16_t value);

private:
  void open();
  void close();

  const char* m_caller;
  HANDLE m_i2c = INVALID_HANDLE_VALUE;
};
