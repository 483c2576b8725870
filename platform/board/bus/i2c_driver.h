// The I2C master stream driver's interface ("I2C1:"): control codes and the transfer block.
// A transfer is a list of packets run back to back; the device address travels in the data
// of write packets (8-bit form: bit 0 set addresses the chip for a following read).
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

constexpr DWORD I2C_IOCTL_SET_MASTER_MODE = 0x2A2EE4;
// Input: the clock value; the driver uses its low 16 bits.
constexpr DWORD I2C_IOCTL_SET_CLOCK_RATE = 0x2A2EF4;
// Input: one I2C_TRANSFER_BLOCK.
constexpr DWORD I2C_IOCTL_TRANSFER = 0x2A2F04;

constexpr uint8_t I2C_RW_WRITE = 1;
constexpr uint8_t I2C_RW_READ = 2;

// One packet of a transfer; the driver writes the packet's outcome to *lpiResult (the byte
// count moved, or -1 when the chip did not answer).
struct I2C_PACKET {
  uint8_t byRw;
  uint8_t reserved1[3];
  uint8_t* pbyBuf;
  uint16_t wLen;
  uint16_t reserved2;
  int32_t* lpiResult;
};

struct I2C_TRANSFER_BLOCK {
  I2C_PACKET* pI2CPackets;
  int32_t iNumPackets;
};

// The 8-bit address byte that starts a write to the chip.
constexpr uint8_t i2c_write_address(uint8_t address7) { return static_cast<uint8_t>(address7 << 1); }

// The 8-bit address byte that addresses the chip for the read packet after it.
constexpr uint8_t i2c_read_address(uint8_t address7) { return static_cast<uint8_t>((address7 << 1) | 1); }
