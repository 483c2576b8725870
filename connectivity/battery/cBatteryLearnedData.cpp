/*
 * Moves the gauge's learned parameters between the chip and the settings. Start-up restores the
 * stored text or, when it is empty, quick-starts the gauge and stores what it then reports; a
 * confirmed replacement takes the same quick-start path, and the hourly poll refreshes the stored
 * copy. Start-up belongs before the polls, because it sets the ticks and the cycle value they
 * compare against. The mutex guarding those values is not recursive, so a method that locks it
 * must be entered without it.
 */
#include "connectivity/battery/cBatteryLearnedData.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_format.h"
#include "boardctl/MAX17055/battery_state.h"
#include "boardctl/boardctl/boardctl.h"
#include "platform/clock/clock.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <cstdlib>
#include <string>

namespace {

constexpr int kBoardWithGauge = 2;
constexpr uint32_t kPollIntervalMs = 3600000;
// 216000000 / 3600000 = 60 hours. It is tested only in a due poll that could read the gauge, so a
// dump may come later.
constexpr uint32_t kDumpIntervalMs = 216000000;
constexpr int kDesignCapacityMah = 3500;
constexpr const char* kParamsKey = "battery_learn_params";
constexpr const char* kCyclesKey = "battery_cycles";
// The gauge's text is at most 29 characters.
constexpr size_t kParamsBufferSize = 32;

bool hasGauge()
{
  return board_bridge().boardKind() == kBoardWithGauge;
}

bool hasGaugeOrLog(const char* function)
{
  if (hasGauge()) return true;
  sdlog_message("%s: skip, MAX17055 is not available", function);
  return false;
}

// The gauge state with the status masks of data not ready, fully charged and empty.
bool readGauge(BatteryState& state)
{
  state = BatteryState{};
  state.maskNotReady = 1;
  state.maskFull = 0x80;
  state.maskEmpty = 0x100;
  return getBatteryState(&state) != 0;
}

// Thousandths as a signed decimal with three places: mV as volts, mA as amperes.
std::string milliText(int32_t value)
{
  // Widened first, because the magnitude of the lowest int32_t does not fit in 32 bits. The sign
  // is printed separately: -250 / 1000 is 0 and would lose it, while this gives "-0.250".
  const long long magnitude = std::llabs(static_cast<long long>(value));
  return string_printf("%s%lld.%03lld", value < 0 ? "-" : "", magnitude / 1000, magnitude % 1000);
}

cSettingsRuntime& settings()
{
  return *cSettingsRuntime::getInstance(true);
}

}  // namespace

cBatteryLearnedData& cBatteryLearnedData::getInstance()
{
  static cBatteryLearnedData instance;
  return instance;
}

bool cBatteryLearnedData::battery_on_startup(bool reportNewBattery)
{
  if (!hasGaugeOrLog(__func__)) return false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Both intervals count from start-up, so the first poll that does any work comes an hour
    // later.
    m_lastPollTick = m_lastDumpTick = GetTickCount();
  }
  // Must be read before _db_to_chip, which stores fresh parameters for a new battery and would
  // make this false.
  const bool newBattery = settings().getString(kParamsKey, "").empty();
  const bool done = _db_to_chip(reportNewBattery);
  BatteryState state;
  if (readGauge(state)) _battery_dump_data(state);
  return newBattery && done;
}

void cBatteryLearnedData::battery_poll()
{
  if (!hasGauge()) return;
  std::lock_guard<std::mutex> guard(m_lock);
  const uint32_t now = GetTickCount();
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFF00 to 0x100 is
  // 0x200, or 512 ms.
  if (now - m_lastPollTick < kPollIntervalMs) return;
  // Marked before the gauge is read, so a silent gauge is tried again in an hour and not on the
  // next call.
  m_lastPollTick = now;
  BatteryState state;
  if (!readGauge(state)) return;
  if (now - m_lastDumpTick >= kDumpIntervalMs) {
    m_lastDumpTick = now;
    _battery_dump_data(state);
  }
  if (state.cycles == m_lastCycles) return;
  // Odd values are remembered too: 4, 5, 6 saves on reaching 6, and staying at 6 saves nothing
  // more.
  m_lastCycles = state.cycles;
  if (state.cycles % 2 != 0) return;
  sdlog_message("%s: have new battery learn data", __func__);
  batteryChipToDb();
}

bool cBatteryLearnedData::battery_replced_confirm()
{
  if (!hasGaugeOrLog(__func__)) return false;
  cComplexPhrase question(ePhraseKeyStandard);
  question.appendMessage("MSGID_BATTERY_RELP_CONFIRM");
  question.appendPause();
  question.appendMessage("MSGID_CONFIRM_PLEASE");
  question.flush(eSoundProfileNarrator);
  // Any result other than 1 counts as a refusal and leaves both gauge and settings untouched.
  if (WaitConfirm() != 1) return false;
  const bool replaced = batteryReplaced(true);
  if (replaced) {
    AloudSuccessfully();
  } else {
    AloudError();
  }
  return replaced;
}

bool cBatteryLearnedData::_db_to_chip(bool reportNewBattery)
{
  const std::string params = settings().getString(kParamsKey, "");
  // This return must stay above the lock: batteryReplaced takes m_lock itself, and locking it
  // twice on one thread would be undefined behaviour.
  if (params.empty()) return batteryReplaced(reportNewBattery);
  std::lock_guard<std::mutex> guard(m_lock);
  m_lastCycles = static_cast<uint32_t>(settings().getInt(kCyclesKey, 0));
  const bool restored = restoreBatteryLearnedParams(params.c_str()) != 0;
  if (restored) {
    // "параметры батареи восстановлены" in Windows-1251.
    sdlog_message("%s: \xef\xe0\xf0\xe0\xec\xe5\xf2\xf0\xfb \xe1\xe0\xf2\xe0\xf0\xe5\xe8 "
                  "\xe2\xee\xf1\xf1\xf2\xe0\xed\xee\xe2\xeb\xe5\xed\xfb",
                  __func__);
  }
  return restored;
}

// The caller holds m_lock.
bool cBatteryLearnedData::batteryChipToDb()
{
  char params[kParamsBufferSize] = {};
  if (retrieveBatteryLearnedParams(params) == 0) return false;
  settings().setValue(kParamsKey, params);
  // Zero, not the gauge's cycle value: the first poll after a start then always compares
  // against 0 and saves once more when the gauge stands on an even value.
  settings().setInt(kCyclesKey, 0, false);
  settings().flush();
  return true;
}

bool cBatteryLearnedData::batteryReplaced(bool report)
{
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (quickStartBattery(kDesignCapacityMah, 1) == 0) return false;
    // Matches the zero that batteryChipToDb stores, so later polls compare the new battery's cycle
    // value with 0.
    m_lastCycles = 0;
    if (!batteryChipToDb()) return false;
  }
  // Spoken outside the lock, so that a poll from another thread never waits for speech.
  if (report) battery_report_replaced();
  return true;
}

void cBatteryLearnedData::_battery_dump_data(const BatteryState& state)
{
  // "%% заряда %u, напр. %s, ток %s" in Windows-1251.
  sdlog_message("%s: %% \xe7\xe0\xf0\xff\xe4\xe0 %u, \xed\xe0\xef\xf0. %s, \xf2\xee\xea %s", __func__,
                static_cast<unsigned>(state.stateOfCharge),
                milliText(static_cast<int32_t>(state.cellVoltage)).c_str(),
                milliText(state.current).c_str());
}

bool battery_on_startup()
{
  return cBatteryLearnedData::getInstance().battery_on_startup(false);
}

void battery_report_replaced()
{
  // "Батарея заменена" in Windows-1251.
  SayTextCp1251("\xc1\xe0\xf2\xe0\xf0\xe5\xff \xe7\xe0\xec\xe5\xed\xe5\xed\xe0");
}

// Tests the two conditions that lead start-up to the new-battery path. Ask before
// battery_on_startup, since a successful first start stores parameters and turns the answer to
// false.
bool battery_on_startup_speaks()
{
  return hasGauge() && settings().getString(kParamsKey, "").empty();
}

void battery_poll()
{
  cBatteryLearnedData::getInstance().battery_poll();
}

bool battery_replced_confirm()
{
  return cBatteryLearnedData::getInstance().battery_replced_confirm();
}
