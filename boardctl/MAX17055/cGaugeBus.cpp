// The gauge's bus ownership and register access.
#include "boardctl/MAX17055/cGaugeBus.h"

#include "boardctl/MAX17055/battery_csv.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/bus/i2c_transfer.h"
#include "boardctl/log/boardlog.h"
#include "platform/clock/clock.h"

namespace {

// Ties ownership of the I2C bus to an object's lifetime: the constructor takes it, the destructor
// gives it back, and m_i2c records whether it is held. Reads and writes check that handle first,
// so a caller may go on after a failed open and see the failure in the result.
constexpr int kVerifyWrites = 4;
constexpr uint32_t kVerifyDelayMs = 1;

}  // namespace

cGaugeBus::cGaugeBus(const char* caller) : m_caller(caller)
{
  open();
}

cGaugeBus::~cGaugeBus()
{
  close();
}

void cGaugeBus::open()
{
  m_i2c = i2c_bus_open(eI2CChipBattery, I2C_CLOCK_MAX17055, m_caller, __LINE__);
  if (m_i2c == INVALID_HANDLE_VALUE) battery_csv_bus_error("read", 0, m_caller, "Cannot open I2C");
}

void cGaugeBus::close()
{
  // Makes a second close harmless, as when the destructor runs after a reopen that failed.
  if (m_i2c == INVALID_HANDLE_VALUE) return;
  i2c_bus_close(eI2CChipBattery, "CMAX17055::I2cBusClose", __LINE__);
  m_i2c = INVALID_HANDLE_VALUE;
}

bool cGaugeBus::reopen(uint32_t pauseMs)
{
  close();
  Sleep(pauseMs);
  open();
  return isOpen();
}

std::optional<uint16_t> cGaugeBus::read(uint8_t reg)
{
  uint8_t bytes[2] = {};
  // A closed bus and a failed transfer look the same to the caller; both go to the debug log and
  // not to the CSV trace.
  if (!isOpen() || !cI2CTransfer::readRegisters(m_i2c, I2C_ADDRESS_MAX17055, reg, bytes, sizeof bytes)) {
    log_debug_printf("ERROR: %s line %d: ", __FILE__, __LINE__);
    log_debug_printf("MAX17055_ReadRegister(0x%2.2x)\r\n", reg);
    return std::nullopt;
  }
  const uint16_t value = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
  battery_csv_read(reg, value);
  return value;
}

bool cGaugeBus::write(uint8_t reg, uint16_t value)
{
  if (!isOpen()) return false;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_GAUGE, "%s(0x%2.2x,0x%4.4x", "CMAX17055::writeReg16Bit", reg, value);
  const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
  const bool written = cI2CTransfer::writeRegisters(m_i2c, I2C_ADDRESS_MAX17055, reg, bytes, sizeof bytes);
  if (!written) {
    log_debug_printf("ERROR: %s line %d: ", __FILE__, __LINE__);
    log_debug_printf("MAX17055_WriteRegister(0x%x) failed!\r\n", reg);
  }
  // Failed transfers are traced too, with the success flag 0; a write on a closed bus returned
  // earlier without a line.
  battery_csv_write(reg, value, written);
  return written;
}

std::optional<uint16_t> cGaugeBus::writeAndVerify(uint8_t reg, uint16_t value)
{
  std::optional<uint16_t> readBack;
  for (int i = 0; i < kVerifyWrites; ++i) {
    write(reg, value);
    Sleep(kVerifyDelayMs);
    readBack = read(reg);
    // An empty read-back never equals the value, so a failed read leads to another write. The
    // caller must compare the result to know whether the value stuck.
    if (readBack == value) break;
  }
  return readBack;
}
