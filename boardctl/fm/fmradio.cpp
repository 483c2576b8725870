// The tuner's operations: power, tune, seek, scan, antenna and sensitivity. Each takes the
// bus for its whole run and does nothing while the tuner is not powered up.
#include "boardctl/fm/fmradio.h"

#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/fm/si4705.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"

#include <atomic>

namespace {

std::atomic<bool> g_bReady{false};

// One ownership of the bus for the tuner, with the pins of the board's kind.
class cTunerBus {
public:
  cTunerBus()
      : m_handle(i2c_bus_open(eI2CChipFm, I2C_CLOCK_SI4705, "radio_interface_init", __LINE__)),
        m_resetPin(board_pin(eBoardPinFmReset, stm32HardwareKind())),
        m_secondPin(board_pin(eBoardPinFmSecond, stm32HardwareKind()))
  {
  }
  ~cTunerBus()
  {
    if (held()) i2c_bus_close(eI2CChipFm, "radio_interface_deinit", __LINE__);
  }
  cTunerBus(const cTunerBus&) = delete;
  cTunerBus& operator=(const cTunerBus&) = delete;

  bool held() const { return m_handle != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return m_handle; }
  DWORD resetPin() const { return m_resetPin; }
  DWORD secondPin() const { return m_secondPin; }

private:
  const HANDLE m_handle;
  const DWORD m_resetPin;
  const DWORD m_secondPin;
};

// A seek has found no station when the chip stopped at the band limit without a valid one.
bool seekFoundNothing(const sFmTuneStatus& status)
{
  const uint8_t flags = status.bytes[1];
  return (flags & SI4705_RESP_BLTF) != 0 && (flags & SI4705_RESP_VALID) == 0;
}

} // namespace

bool FMRadioInit()
{
  g_bReady = false;
  cTunerBus bus;
  const HANDLE gpio = gpio_handle();
  if (!bus.held() || gpio == INVALID_HANDLE_VALUE) return false;
  GpioMakeOutput(gpio, bus.resetPin());
  GpioMakeInput(gpio, bus.secondPin());
  GpioSetPin(gpio, bus.resetPin());
  // A tuner that takes no POWER_UP or hides its revision is not running: say so.
  if (!Si4705_On(bus.handle())) return false;
  g_bReady = true;
  return true;
}

void FMRadioDeinit()
{
  g_bReady = false;
  cTunerBus bus;
  if (bus.held()) GpioClearPin(gpio_handle(), bus.resetPin());
}

bool FMRadioIsReady()
{
  return g_bReady;
}

uint16_t FMRadioSetFreq(uint16_t frequency, sFmTuneStatus* status)
{
  static const char* const kName = "FMRadioSetFreq";
  if (!g_bReady) return 0;
  cTunerBus bus;
  if (!bus.held()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s: radio_interface_init() failed", kName);
    return 0;
  }
  if (frequency < FM_BAND_BOTTOM || frequency > FM_BAND_TOP) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s: invalid dFreq", kName);
    return 0;
  }
  sFmTuneStatus ignored;
  const uint16_t tuned = Si4705_TUNE_FREQ(bus.handle(), frequency, status != nullptr ? status : &ignored);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_FM, "%s: Si4705_TUNE_FREQ returnd %u", kName, static_cast<unsigned>(tuned));
  return tuned;
}

uint16_t FMRadioSeek(bool up)
{
  if (!g_bReady) return 0;
  cTunerBus bus;
  if (!bus.held()) return 0;
  sFmTuneStatus status;
  return Si4705_SEEK_START(bus.handle(), up, false, &status);
}

int FMRadioScan(uint16_t* out, int maximum)
{
  static const char* const kName = "FMRadioScan";
  if (!g_bReady) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s- 1", kName);
    return 0;
  }
  cTunerBus bus;
  if (!bus.held()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_FM, "%s- 2", kName);
    return 0;
  }
  sFmTuneStatus status;
  Si4705_TUNE_FREQ(bus.handle(), FM_BAND_BOTTOM, &status);
  int count = 0;
  uint16_t previous = 0;
  while (count < maximum) {
    const uint16_t found = Si4705_SEEK_START(bus.handle(), true, false, &status);
    if (found <= FM_BAND_BOTTOM || found <= previous || found > FM_SEEK_TOP) break;
    // The seek stops at the band's top when nothing is left: that is no station.
    if (seekFoundNothing(status)) break;
    out[count++] = found;
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_FM, "%s: FREQ %u", kName, static_cast<unsigned>(found));
    previous = found;
  }
  return count;
}

void FMRadioSetAntenna(int flag)
{
  if (!g_bReady) return;
  cTunerBus bus;
  if (bus.held()) Si4705_SetProperty(bus.handle(), FM_ANTENNA_INPUT, flag != 0 ? 1 : 0);
}

void FMRadioSetSensitivity(int level)
{
  static const struct {
    uint16_t snr;
    uint16_t rssi;
  } kThresholds[] = {{3, 20}, {2, 10}, {1, 5}};
  if (!g_bReady || level < 0 || level > 2) return;
  cTunerBus bus;
  if (!bus.held()) return;
  Si4705_SetProperty(bus.handle(), FM_SEEK_TUNE_SNR_THRESHOLD, kThresholds[level].snr);
  Si4705_SetProperty(bus.handle(), FM_SEEK_TUNE_RSSI_THRESHOLD, kThresholds[level].rssi);
}
