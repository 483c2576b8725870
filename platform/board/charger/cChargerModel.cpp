// The simulated supply side.
#include "platform/board/charger/cChargerModel.h"

#include "platform/board/bus/cLradcModel.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/wince/events.h"
#include "platform/wince/power.h"

namespace {

constexpr const wchar_t* kUsbSupplyEvent = L"SOFTWARE/PMTestPrograms/PMMON/USB5V";
constexpr uint8_t kChargerPresent = 0x01;
constexpr uint8_t kCharging = 0x02;

}  // namespace

// Rounds up to a whole step, because the conversion back to millivolts truncates and would
// otherwise land below the wanted value. With the default calibration a step is 1200000 / 824 =
// 1456 microvolts, so 3850 mV needs 583.8 steps, becomes 584 and gives 2575. The two readings must
// differ, or the step divides by zero.
uint16_t lradc_raw_for_millivolts(int millivolts, uint16_t adcHigh, uint16_t adcLow)
{
  // The inverse of the monitor's scale: low reads as 3000 mV, high as 4200 mV, in whole steps.
  const int step = 1200000 / (adcHigh - adcLow);
  const int microvolts = (millivolts - 3000) * 1000;
  // Below 3000 mV the division drops the fraction, which also rounds up: 2600 mV gives -274 steps.
  const int steps = microvolts >= 0 ? (microvolts + step - 1) / step : -((-microvolts) / step);
  return static_cast<uint16_t>(adcLow + steps);
}

// Keeps references, so both models must outlive this one.
cChargerModel::cChargerModel(cMcuPeer& mcu, cLradcModel& lradc) : m_mcu(mcu), m_lradc(lradc)
{
  m_mcu.setPowerByte(m_powerByte);
}

void cChargerModel::setUsbSupply(bool online)
{
  // The line status changes before the event is set, so a thread woken by the event reads the new
  // state.
  wince_set_ac_line_status(online ? AC_LINE_ONLINE : AC_LINE_OFFLINE);
  if (!m_silent) wince_signal_named_event(kUsbSupplyEvent);
}

bool cChargerModel::setCharger(bool present, bool charging, bool announce)
{
  m_powerByte = static_cast<uint8_t>((present ? kChargerPresent : 0) | (charging ? kCharging : 0));
  m_mcu.setPowerByte(m_powerByte);
  // Without an announcement nothing is sent and the result is true.
  return !announce || m_mcu.sendPowerByte(m_powerByte);
}

uint8_t cChargerModel::powerByte() const
{
  return m_powerByte;
}

void cChargerModel::queueBatteryMillivolts(int millivolts, unsigned count, uint16_t adcHigh, uint16_t adcLow)
{
  const uint16_t raw = lradc_raw_for_millivolts(millivolts, adcHigh, adcLow);
  for (unsigned i = 0; i < count; ++i) m_lradc.queueSample(0, raw);
}

void cChargerModel::setEventFault(bool silent)
{
  m_silent = silent;
}
