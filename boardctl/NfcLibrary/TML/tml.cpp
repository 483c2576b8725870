// The NCI library's transport: the controller's VEN and IRQ pins, and its packets on the
// shared I2C bus. Waits on the IRQ pin give up when the owning reader asks to stop.
#include "platform/nci/tml.h"

#include "boardctl/NfcLibrary/TML/tml_owner.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/bus/i2c_transfer.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/Cnfc.h"
#include "boardctl/stm32/stm32.h"
#include "platform/clock/clock.h"
#include "platform/wince/wince.h"

#include <atomic>

namespace {

std::atomic<const Cnfc*> g_owner{nullptr};

// The bus as the calling thread holds it through TmlBusOpen.
thread_local HANDLE t_bus = INVALID_HANDLE_VALUE;
thread_local unsigned t_depth = 0;

constexpr int kWriteAttempts = 3;
constexpr uint32_t kWriteRetryMs = 10;
constexpr uint32_t kPowerSettleMs = 100;
constexpr DWORD kIrqStepMs = 10;

DWORD venPin()
{
  return board_pin(eBoardPinNfcEnable, stm32HardwareKind());
}

DWORD irqPin()
{
  return board_pin(eBoardPinNfcIrq, stm32HardwareKind());
}

// Waits up to ms for a stop of the owner (a plain pause without one); whether it stops.
bool stopWithin(DWORD ms)
{
  const Cnfc* owner = g_owner.load();
  if (owner == nullptr) {
    Sleep(ms);
    return false;
  }
  return owner->stopRequested(ms);
}

bool irqHigh()
{
  return GpioReadPin(gpio_handle(), irqPin()) != 0;
}

// The stop is looked at before the pin, so a controller that keeps answering cannot hold a
// stopping reader.
bool waitIrq(DWORD timeoutMs)
{
  if (timeoutMs == 0) {
    for (;;) {
      if (stopWithin(0)) return false;
      if (irqHigh()) return true;
      if (stopWithin(1)) return false;
    }
  }
  for (DWORD waited = 0;; waited += kIrqStepMs) {
    if (stopWithin(0)) return false;
    if (irqHigh()) return true;
    if (waited >= timeoutMs || stopWithin(kIrqStepMs)) return false;
  }
}

} // namespace

void TmlSetOwner(const Cnfc* nfc)
{
  g_owner = nfc;
}

void TmlClearOwner(const Cnfc* nfc)
{
  const Cnfc* expected = nfc;
  g_owner.compare_exchange_strong(expected, nullptr);
}

BOOL TmlPowerUp()
{
  const HANDLE gpio = gpio_handle();
  if (gpio == INVALID_HANDLE_VALUE) return FALSE;
  GpioMakeInput(gpio, irqPin());
  GpioMakeOutput(gpio, venPin());
  GpioClearPin(gpio, venPin());
  Sleep(kPowerSettleMs);
  GpioSetPin(gpio, venPin());
  Sleep(kPowerSettleMs);
  return TRUE;
}

void TmlPowerDown()
{
  GpioClearPin(gpio_handle(), venPin());
}

HANDLE TmlBusOpen(const char* callerName, unsigned callerLine)
{
  if (t_depth > 0) {
    ++t_depth;
    return t_bus;
  }
  const HANDLE bus = i2c_bus_open(eI2CChipNfc, I2C_CLOCK_NFC, callerName, callerLine);
  if (bus == INVALID_HANDLE_VALUE) return bus;
  t_bus = bus;
  t_depth = 1;
  return bus;
}

void TmlBusClose(const char* callerName, unsigned callerLine)
{
  if (t_depth > 1) {
    --t_depth;
    return;
  }
  t_depth = 0;
  t_bus = INVALID_HANDLE_VALUE;
  i2c_bus_close(eI2CChipNfc, callerName, callerLine);
}

BOOL TmlWrite(HANDLE bus, const uint8_t* bytes, DWORD length, DWORD* written)
{
  for (int attempt = 0; attempt < kWriteAttempts; ++attempt) {
    if (cI2CTransfer().write(i2c_write_address(I2C_ADDRESS_NFC), bytes, length).run(bus)) {
      if (written != nullptr) *written = length;
      return TRUE;
    }
    log_debug_printf("ERROR: %s line %d: ", __FILE__, __LINE__);
    log_debug_printf("I2C_WRITE: NFC I2C write failed! err %u \r\n", static_cast<unsigned>(GetLastError()));
    Sleep(kWriteRetryMs);
  }
  Sleep(kWriteRetryMs);
  if (written != nullptr) *written = 0;
  return FALSE;
}

BOOL TmlI2cRead(HANDLE bus, uint8_t* buffer, DWORD length)
{
  if (length > 0xFFFF) return FALSE;
  if (cI2CTransfer()
          .write(i2c_read_address(I2C_ADDRESS_NFC), nullptr, 0)
          .read(buffer, static_cast<uint16_t>(length))
          .run(bus)) {
    return TRUE;
  }
  log_debug_output("NFC I2C read failed!\r\n");
  return FALSE;
}

void TmlReadWaitIrq(HANDLE bus, uint8_t* buffer, DWORD bufferLength, DWORD* count, DWORD timeoutMs)
{
  *count = 0;
  if (buffer == nullptr || bufferLength < 3 || !waitIrq(timeoutMs)) return;
  if (!TmlI2cRead(bus, buffer, 3)) return;
  const DWORD payload = buffer[2];
  if (payload + 3 > bufferLength) return;
  if (payload > 0 && !TmlI2cRead(bus, buffer + 3, payload)) return;
  *count = payload + 3;
}

BOOL TmlWaitIrq(DWORD timeoutMs)
{
  return waitIrq(timeoutMs) ? TRUE : FALSE;
}
