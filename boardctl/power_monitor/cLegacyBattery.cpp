// The LRADC battery of kinds 230 and 300.
#include "boardctl/power_monitor/cLegacyBattery.h"

#include "boardctl/bus/lradc.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "platform/wince/lasterror.h"

#include <algorithm>

namespace {

// Turns raw LRADC counts into the millivolts, charge percent and low and critical flags of a
// status word owned by the caller. A reading passes through calibration and a running filter, then
// a voltage-to-percent estimate, and last the debounced flags and percent. Until opening has
// succeeded, readings leave the word untouched. The filter and the debounce counters persist
// between readings, so results depend on consecutive calls.
constexpr DWORD kChannel = 0;
constexpr uint8_t kFilterDepth = 5;
constexpr int kMinPlausibleMv = 2500;
constexpr int kMaxPlausibleMv = 5000;
constexpr int kCriticalMv = 3300;
constexpr int kLowPercent = 20;
constexpr uint8_t kFlagReadings = 3;
constexpr uint8_t kStepReadings = 4;
constexpr DWORD kPercentShift = 9;
constexpr DWORD kPercentMask = 0x7F << kPercentShift;

}  // namespace

void cLegacyBattery::open(uint16_t adcHigh, uint16_t adcLow)
{
  const char* const name = "OpenLegacyLradcBattery";
  m_adcHigh = adcHigh;
  m_adcLow = adcLow;
  if (adcLow >= adcHigh) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: invalid legacy LRADC calibration uADCHigh=%u uADCLow=%u", name,
         static_cast<unsigned>(adcHigh), static_cast<unsigned>(adcLow));
    return;
  }
  HANDLE lradc = LRADCOpenHandle(L"LDC1:");
  if (lradc == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: LRADCOpenHandle failed, error=%lu", name,
         static_cast<unsigned long>(GetLastError()));
    return;
  }
  if (!LRADCConfigureChannel(lradc, kChannel, 0, 0, 0)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: LRADCConfigureChannel failed, error=%lu", name,
         static_cast<unsigned long>(GetLastError()));
    LRADCCloseHandle(lradc);
    return;
  }
  LRADCControl2C(lradc, kChannel, 0);
  LRADCControl30(lradc, kChannel);
  LRADCControl34(lradc, 0, 1, 1, 0, 100);
  LRADCControl4C(lradc, 0);
  LRADCControl38(lradc, 0, 1);
  // Stored only after the whole setup, so after an early return above the member stays null and
  // handle() does nothing.
  m_lradc = lradc;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: legacy LRADC battery monitor started", name);
}

void cLegacyBattery::close()
{
  LRADCCloseHandle(m_lradc);
  m_lradc = nullptr;
}

void cLegacyBattery::resetFilter()
{
  m_sum = 0;
  // A zero count makes the next sample its own average, with no trace of older voltages.
  m_count = 0;
}

int cLegacyBattery::estimateCharge(int millivolts, DWORD word)
{
  int estimate = 0;
  if ((word & (PWR_CHARGER | PWR_USB)) == 0) {
    if (millivolts > 3400) {
      // On battery 3400 to 4100 mV spans 6 to 100 percent: 3800 mV gives 400 * 94 / 700 + 6 = 59.
      estimate = (millivolts - 3400) * 94 / 700 + 6;
    } else if (millivolts > 3100) {
      estimate = 5;
    }
  } else {
    if (millivolts > 3600) {
      estimate = (millivolts - 3600) * 94 / 600 + 6;
    } else if (millivolts > 3100) {
      estimate = 5;
    }
    // While charging the estimate stops at 90; a supply that is present without charging counts as
    // full, whatever the voltage.
    estimate = (word & PWR_CHARGING) != 0 ? std::min(estimate, 90) : 100;
  }
  return std::min(estimate, 100);
}

void cLegacyBattery::updateFlags(int millivolts, int& estimate, DWORD& word)
{
  // Setting either flag takes three consecutive readings, while a single better reading clears it.
  // The zero estimate also feeds updateCharge(), so this must run first.
  if (millivolts < kCriticalMv && (word & (PWR_CHARGING | PWR_CHARGER | PWR_USB)) == 0) {
    estimate = 0;
    ++m_criticalCount;
    m_lowCount = 0;
  } else {
    m_criticalCount = 0;
    if (estimate < kLowPercent) {
      word &= ~PWR_BATTERY_CRITICAL;
      ++m_lowCount;
    } else {
      word &= ~(PWR_BATTERY_CRITICAL | PWR_BATTERY_LOW);
      m_lowCount = 0;
    }
  }
  if (m_criticalCount >= kFlagReadings) {
    m_criticalCount = 0;
    word |= PWR_BATTERY_CRITICAL;
  }
  if (m_lowCount >= kFlagReadings) {
    m_lowCount = 0;
    word |= PWR_BATTERY_LOW;
  }
}

void cLegacyBattery::updateCharge(int estimate, DWORD& word)
{
  // Rounds to the nearest ten: 54 becomes 50, 55 becomes 60.
  const int rounded = (estimate + 5) / 10 * 10;
  const int published = static_cast<int>((word & kPercentMask) >> kPercentShift);
  if (rounded == published) {
    m_stepCount = 0;
    return;
  }
  // A published zero is replaced at once; any other value needs four differing readings in a row.
  bool take = published == 0;
  if (!take && ++m_stepCount >= kStepReadings) {
    m_stepCount = 0;
    const bool supply = (word & (PWR_CHARGER | PWR_USB)) != 0;
    if (!supply) {
      take = rounded < published;
    } else {
      // With a supply the percent only rises, except that charging may bring a value above 90 down
      // to the estimate's cap.
      take = rounded > published || ((word & PWR_CHARGING) != 0 && published > 90 && rounded < published);
    }
  }
  if (take) word = (word & ~kPercentMask) | (static_cast<DWORD>(rounded) << kPercentShift);
}

void cLegacyBattery::handle(DWORD& word)
{
  if (m_lradc == nullptr || m_adcLow >= m_adcHigh || !LRADCCheckChannel(m_lradc, kChannel)) return;
  // Microvolts per count between the 3.0 V and 4.2 V calibration points: 2815 and 1991 give
  // 1200000 / 824 = 1456.
  const int step = 1200000 / (m_adcHigh - m_adcLow);
  m_lastRaw = LRADCGetValue(m_lradc, kChannel);
  const int sample = ((static_cast<int>(m_lastRaw) - m_adcLow) * step + 3000000) / 1000;
  if (m_count < kFilterDepth) {
    m_sum += sample;
    ++m_count;
  } else {
    // Once five samples are in, a fifth of the sum makes way for the new one: 20000 with sample
    // 3900 becomes 19900, or 3980 mV.
    m_sum = m_sum - m_sum / kFilterDepth + sample;
  }
  const int millivolts = static_cast<int>(m_sum / m_count);
  if (millivolts < kMinPlausibleMv || millivolts > kMaxPlausibleMv) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: bad LRADC value raw=0x%x mV=%d", "HandleLegacyLradcBatteryState",
         static_cast<unsigned>(m_lastRaw), millivolts);
    return;
  }
  LRADCControl30(m_lradc, kChannel);
  int estimate = estimateCharge(millivolts, word);
  // The low half keeps the flags and old percent, which the two calls below compare against.
  word = (word & 0xFFFFu) | (static_cast<DWORD>(millivolts) << 16) | PWR_CHARGE_VALID;
  updateFlags(millivolts, estimate, word);
  updateCharge(estimate, word);
}
