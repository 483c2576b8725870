// The board's one I2C bus, shared by the codec, the FM tuner, the battery gauge and the NFC
// controller from different threads. A device operation opens the bus for its chip, runs its
// transfers and closes it on the same thread; the named mutex "SOFTWARE/VOCAMOR/I2C" lets one
// thread (of any process) own the bus at a time.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

// Chip identifiers of open and close, for the owner record and the log.
enum eI2CChip {
  eI2CChipNone = 0,
  eI2CChipAudio = 1,
  eI2CChipBattery = 2,
  eI2CChipFm = 3,
  eI2CChipNfc = 4,
};

// 7-bit addresses and clock arguments of the chips.
constexpr uint8_t I2C_ADDRESS_MAX98089 = 0x10;
constexpr uint8_t I2C_ADDRESS_SI4705 = 0x11;
constexpr uint8_t I2C_ADDRESS_NFC = 0x28;
constexpr uint8_t I2C_ADDRESS_MAX17055 = 0x36;
constexpr DWORD I2C_CLOCK_MAX98089 = 400000;
constexpr DWORD I2C_CLOCK_SI4705 = 100000;
constexpr DWORD I2C_CLOCK_NFC = 400000;
constexpr DWORD I2C_CLOCK_MAX17055 = 100000;

// How long an open waits before it warns, and how much longer before it gives up.
constexpr DWORD I2C_BUS_WARN_MS = 5000;
constexpr DWORD I2C_BUS_GIVE_UP_MS = 60000;

// Creates (or opens) the named bus mutex at library load; true when it exists.
bool I2CBusLockInit();

// Closes the bus mutex at library unload.
void I2CBusLockDeinit();

// The chip's name as logged: "Nether", "Audio MAX", "Bat control", "FM", "NFC", or "?".
const char* i2c_chip_name(int chip);

// Takes the bus for the calling thread and gives the "I2C1:" handle, in master mode at the
// clock rate; INVALID_HANDLE_VALUE when the bus could not be had (no mutex, an abandoned
// owner, a driver failure, or a bus held beyond every bound). The owner may open again.
HANDLE i2c_bus_open(int chip, DWORD clockRate, const char* callerName, unsigned callerLine);

// Gives the bus back when the calling thread owns it (the handle is closed with the outermost
// close); a close by any other thread is logged and changes nothing.
void i2c_bus_close(int chip, const char* callerName, unsigned callerLine);
