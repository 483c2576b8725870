// Register transfers of the codec and its bus ownership.
#include "boardctl/audio_max/max98089_io.h"

#include "boardctl/bus/i2c_bus.h"
#include "boardctl/bus/i2c_transfer.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"

namespace {

// The ownership of the calling thread; invalid while it does not hold the bus.
thread_local HANDLE t_hCodecBus = INVALID_HANDLE_VALUE;

// What a write packet reports when the driver never reached it.
constexpr int32_t kPacketNotRun = -16;

} // namespace

// Runs three steps as one transfer: the register number under the write address, the read address
// alone, then one byte in. The value is left untouched on failure, and a null pointer just drops
// the byte read.
bool max98089ReadRegister(uint8_t reg, uint8_t* value)
{
  if (t_hCodecBus == INVALID_HANDLE_VALUE) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "Unable to open handle to I2C block.");
    return false;
  }
  uint8_t byte = 0;
  cI2CTransfer transfer;
  transfer.write(i2c_write_address(I2C_ADDRESS_MAX98089), &reg, 1)
      .write(i2c_read_address(I2C_ADDRESS_MAX98089), nullptr, 0)
      .read(&byte, 1);
  // Results 0 to 2 belong to the three queued steps in order, so the log shows which one failed.
  if (!transfer.run(t_hCodecBus)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "iResult1: %d", static_cast<int>(transfer.result(0)));
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "iResult2: %d", static_cast<int>(transfer.result(1)));
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "iResult3: %d", static_cast<int>(transfer.result(2)));
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "max98089ReadRegister(0x%2.2x) = 0x%2.2x failed", reg, byte);
    return false;
  }
  if (value != nullptr) *value = byte;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CODEC, "max98089ReadRegister(0x%2.2x) = 0x%2.2x", reg, byte);
  return true;
}

// A register that really holds 0 looks the same as a failed read; use max98089ReadRegister where
// the difference matters.
uint8_t max98089ReadOrZero(uint8_t reg)
{
  uint8_t value = 0;
  max98089ReadRegister(reg, &value);
  return value;
}

// Sends device address, register and value as a single packet. Without ownership it returns false
// before touching the driver.
bool max98089WriteRegister(uint8_t reg, uint8_t value)
{
  if (t_hCodecBus == INVALID_HANDLE_VALUE) return false;
  uint8_t bytes[] = {i2c_write_address(I2C_ADDRESS_MAX98089), reg, value};
  int32_t packetResult = kPacketNotRun;
  I2C_PACKET packet{};
  packet.byRw = I2C_RW_WRITE;
  packet.pbyBuf = bytes;
  packet.wLen = sizeof bytes;
  packet.lpiResult = &packetResult;
  I2C_TRANSFER_BLOCK block{&packet, 1};
  const uint32_t started = GetTickCount();
  if (I2CTransfer(t_hCodecBus, &block)) return true;
  // Logged with the packet result to tell a transfer refused at once from one that ran into a
  // timeout.
  const unsigned long elapsed = GetTickCount() - started;
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CODEC, "max98089WriteRegister(0x%x) = 0x%x failed: packetResult=%d elapsed=%lu ms",
       reg, value, static_cast<int>(packetResult), elapsed);
  log_debug_printf("MAX98089: write reg=0x%02x value=0x%02x failed, packetResult=%d elapsed=%lu ms\r\n", reg, value,
                   static_cast<int>(packetResult), elapsed);
  return false;
}

// The handle is stored for the calling thread only, so the same thread must do the register access
// and the release. On failure the stored handle stays as it was.
bool max_interface_init(const char* caller)
{
  const HANDLE handle = i2c_bus_open(eI2CChipAudio, I2C_CLOCK_MAX98089, caller, __LINE__);
  if (handle == INVALID_HANDLE_VALUE) return false;
  t_hCodecBus = handle;
  return true;
}

// Ownership is not counted: one call ends it however often it was taken, and a further call does
// nothing. The handle is cleared before the bus is given back, so this thread cannot use it
// afterwards.
void max_interface_deinit()
{
  if (t_hCodecBus == INVALID_HANDLE_VALUE) return;
  t_hCodecBus = INVALID_HANDLE_VALUE;
  i2c_bus_close(eI2CChipAudio, "max_interface_deinit", __LINE__);
}
