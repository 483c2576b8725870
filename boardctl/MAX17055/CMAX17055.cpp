// The MAX17055 driver.
#include "boardctl/MAX17055/CMAX17055.h"

#include "boardctl/MAX17055/battery_csv.h"
#include "boardctl/MAX17055/cGaugeBus.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/power_monitor.h"
#include "platform/clock/clock.h"

#include <cstdio>
#include <cstring>

namespace {

// Drives the fuel gauge through short-lived cGaugeBus objects: a method takes the bus, reads or
// writes registers, and gives it back when the object leaves scope. init has to run before
// getBatteryState, which refuses until then; the learned-parameter and quick-start methods do not
// check for it. Battery data flows from the registers through getBatteryState into a BatteryState,
// which FillPowerStatusFromGauge packs into a status word and LogBatteryStateCsv turns into a
// trace line. The one state kept here between calls is m_initialised; the configuration lives in
// the gauge, whose POR bit tells whether it must be written again.
constexpr uint16_t kStatusPor = 0x0002;
constexpr uint16_t kFStatNotReady = 0x0001;
constexpr uint16_t kFStatEmpty = 0x0100;
constexpr uint16_t kModelRefresh = 0x8000;
constexpr uint16_t kMiscSet = 0x1400;
constexpr uint16_t kMiscBit12 = 0x1000;
constexpr uint32_t kPollMs = 10;
// The gauge finishes its start-up and a model refresh within a second; a gauge still busy
// after this long has stopped answering.
constexpr unsigned kPollTries = 500;
constexpr unsigned kMiscTries = 10;
constexpr uint32_t kRestoreSettleMs = 350;
constexpr uint32_t kQuickStartSettleMs = 500;

// Register values of the configuration after a power-on reset.
constexpr uint16_t kDesignCap = 7000;
constexpr uint16_t kDQAcc = 218;
constexpr uint16_t kIchgTerm = 1600;
constexpr uint16_t kVEmpty = 0x9652;
constexpr uint16_t kDPAcc = 1374;
constexpr uint16_t kModelCfg = 0x8000;
constexpr uint16_t kSoftWakeupOn = 0x90;
constexpr uint16_t kRestoreDPAcc = 0x0C80;

int32_t scaled(uint16_t raw, float factor)
{
  return static_cast<int32_t>(static_cast<float>(raw) * factor);
}

int32_t scaledSigned(uint16_t raw, float factor)
{
  // The cast to int16_t comes first so that the sign survives: raw 0xFF00 is -256, and times
  // 0.15625 gives -40. Fractions are cut toward zero, so -0.5 becomes 0.
  return static_cast<int32_t>(static_cast<float>(static_cast<int16_t>(raw)) * factor);
}

// Reads the register every 10 ms until (value & mask) == 0, giving the bus back during each
// pause when asked so that other drivers get in; false when the gauge stopped answering or the
// bound passed.
bool pollUntilClear(cGaugeBus& bus, uint8_t reg, uint16_t mask, bool releaseBetween)
{
  for (unsigned i = 0; i < kPollTries; ++i) {
    if (releaseBetween) {
      // The pause comes before the first read too, and a failed reopen leaves the bus closed for
      // the caller. 500 rounds of 10 ms bound the wait to about 5 s plus the transfers.
      if (!bus.reopen(kPollMs)) return false;
    } else if (i > 0) {
      Sleep(kPollMs);
    }
    const std::optional<uint16_t> value = bus.read(reg);
    if (!value) return false;
    if ((*value & mask) == 0) return true;
  }
  return false;
}

// Writes MiscCFG from its current value until bit 12 reads as wanted; false when it never did.
bool setMiscBit12(cGaugeBus& bus, bool set)
{
  for (unsigned i = 0; i < kMiscTries; ++i) {
    const std::optional<uint16_t> misc = bus.read(eRegMiscCFG);
    if (!misc) return false;
    // Setting raises bits 10 and 12, clearing lowers bit 12 alone, and only bit 12 is checked
    // afterwards. A failed read-back just uses up one of the ten tries, while a failed first read
    // ends the loop.
    bus.write(eRegMiscCFG, static_cast<uint16_t>(set ? *misc | kMiscSet : *misc & ~kMiscBit12));
    const std::optional<uint16_t> readBack = bus.read(eRegMiscCFG);
    if (readBack && ((*readBack & kMiscBit12) != 0) == set) return true;
  }
  return false;
}

// The five learned numbers of a text; empty unless all five parse as 16-bit values.
struct sLearned {
  unsigned rcomp0, tempco, fullCapRep, cycles, fullCapNom;
};

std::optional<sLearned> parseLearned(const char* text)
{
  if (text == nullptr) return std::nullopt;
  sLearned learned{};
  if (std::sscanf(text, "%u,%u,%u,%u,%u", &learned.rcomp0, &learned.tempco, &learned.fullCapRep, &learned.cycles,
                  &learned.fullCapNom) != 5) {
    return std::nullopt;
  }
  for (unsigned value : {learned.rcomp0, learned.tempco, learned.fullCapRep, learned.cycles, learned.fullCapNom}) {
    // Keeps the later casts to uint16_t from cutting a number short: 65535 passes, 65536 rejects
    // the whole text.
    if (value > 0xFFFF) return std::nullopt;
  }
  return learned;
}

}  // namespace

CMAX17055& max17055()
{
  static CMAX17055 gauge;
  return gauge;
}

void CMAX17055::init()
{
  initOnPor(false);
  // Set even when the configuration failed, so getBatteryState still tries the gauge and reports
  // by its own reads.
  m_initialised = true;
}

bool CMAX17055::initOnPor(bool force)
{
  const char* const name = "CMAX17055::initOnPor";
  cGaugeBus bus(name);
  std::optional<uint16_t> status = bus.read(eRegStatus);
  if (!status) return false;
  // Raises the POR bit in the gauge and in the local copy, so a forced run passes the check below
  // and takes the same path as a real reset.
  if (force) {
    *status |= kStatusPor;
    bus.write(eRegStatus, *status);
  }
  if ((*status & kStatusPor) == 0) return true;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_GAUGE, "%s: MAX17055 POR detected", name);
  // The bus is released during this wait, before any configuration is written; the later ModelCFG
  // wait keeps it, so no other driver gets in halfway through the sequence.
  if (!pollUntilClear(bus, eRegFStat, kFStatNotReady, true)) return false;

  bus.write(eRegDesignCap, kDesignCap);
  bus.write(eRegDQAcc, kDQAcc);
  bus.write(eRegIchgTerm, kIchgTerm);
  bus.write(eRegVEmpty, kVEmpty);

  // Saved before HibCFG is zeroed for the model load, and written back once the refresh bit has
  // cleared.
  const std::optional<uint16_t> hibCfg = bus.read(eRegHibCFG);
  if (!hibCfg) return false;
  bus.write(eRegSoftWakeup, kSoftWakeupOn);
  bus.write(eRegHibCFG, 0);
  bus.write(eRegSoftWakeup, 0);

  bus.write(eRegDPAcc, kDPAcc);
  bus.write(eRegModelCFG, kModelCfg);
  if (!pollUntilClear(bus, eRegModelCFG, kModelRefresh, false)) return false;

  bus.write(eRegHibCFG, *hibCfg);
  // Status is read afresh because other bits may have changed meanwhile. POR is cleared last: a
  // return before this point leaves it set, so the next initOnPor goes through the configuration
  // again.
  const std::optional<uint16_t> statusNow = bus.read(eRegStatus);
  if (!statusNow) return false;
  bus.writeAndVerify(eRegStatus, static_cast<uint16_t>(*statusNow & ~kStatusPor));
  return true;
}

bool CMAX17055::getBatteryState(BatteryState* state)
{
  if (!m_initialised || state == nullptr) return false;
  cGaugeBus bus("CMAX17055::getBatteryState");
  const uint8_t order[] = {eRegRepSOC, eRegVCell,      eRegCycles, eRegDesignCap, eRegFullCapRep, eRegRepCap,
                           eRegCurrent, eRegAvgCurrent, eRegTemp,   eRegFStat,     eRegVFSOC,      eRegVEmpty};
  uint16_t values[sizeof order] = {};
  // All twelve reads land in a local array first, so a failed read leaves the caller's record as
  // it was. values[i] belongs to order[i]; a change to the order must be carried into the
  // assignments below.
  for (size_t i = 0; i < sizeof order; ++i) {
    const std::optional<uint16_t> value = bus.read(order[i]);
    if (!value) return false;
    values[i] = *value;
  }
  state->stateOfCharge = scaled(values[0], 1.0f / 256);
  // One count is 0.078125 mV: raw 48000 gives 3750 mV. The capacities count 0.5 mAh, so raw 7000
  // gives 3500 mAh.
  state->cellVoltage = static_cast<uint32_t>(scaled(values[1], 0.078125f));
  state->cycles = values[2];
  state->designCapacity = static_cast<uint32_t>(scaled(values[3], 0.5f));
  state->fullCapacity = static_cast<uint32_t>(scaled(values[4], 0.5f));
  state->remainingCapacity = static_cast<uint32_t>(scaled(values[5], 0.5f));
  state->current = scaledSigned(values[6], 0.15625f);
  state->averageCurrent = scaledSigned(values[7], 0.15625f);
  state->temperature = scaledSigned(values[8], 1.0f / 256);
  state->fstat = values[9];
  state->voltageSoc = static_cast<uint32_t>(scaled(values[10], 1.0f / 256));
  state->emptyVoltage = values[11];
  // A gauge that is not ready also yields false, but by now the record has been filled.
  return (state->fstat & kFStatNotReady) == 0;
}

bool CMAX17055::retrieveBatteryLearnedParams(char* buffer)
{
  if (buffer == nullptr) return false;
  // Emptied before the bus is taken, so any failure below leaves an empty string.
  buffer[0] = '\0';
  cGaugeBus bus("CMAX17055::retrieveBatteryLearnedParams");
  unsigned values[5] = {};
  const uint8_t order[] = {eRegRComp0, eRegTempCo, eRegFullCapRep, eRegCycles, eRegFullCapNom};
  for (size_t i = 0; i < sizeof order; ++i) {
    const std::optional<uint16_t> value = bus.read(order[i]);
    if (!value) return false;
    values[i] = *value;
  }
  // Five numbers of at most 65535 and four commas make 29 characters, plus the terminating zero.
  // parseLearned expects this same order.
  std::snprintf(buffer, MAX17055_LEARNED_TEXT_MAX + 1, "%u,%u,%u,%u,%u", values[0], values[1], values[2], values[3],
                values[4]);
  return true;
}

bool CMAX17055::restoreBatteryLearnedParams(const char* text)
{
  const std::optional<sLearned> learned = parseLearned(text);
  if (!learned) return false;
  {
    // The braces end each bus ownership before the pause that follows, so other drivers can use
    // the bus during the 350 ms.
    cGaugeBus bus("CMAX17055::restoreBatteryLearnedParams");
    if (!bus.isOpen()) return false;
    bus.writeAndVerify(eRegRComp0, static_cast<uint16_t>(learned->rcomp0));
    bus.writeAndVerify(eRegTempCo, static_cast<uint16_t>(learned->tempco));
    bus.writeAndVerify(eRegFullCapNom, static_cast<uint16_t>(learned->fullCapNom));
  }
  Sleep(kRestoreSettleMs);
  {
    cGaugeBus bus("CMAX17055::restoreBatteryLearnedParams");
    const std::optional<uint16_t> fullCapNom = bus.read(eRegFullCapNom);
    const std::optional<uint16_t> mixSoc = fullCapNom ? bus.read(eRegMixSOC) : std::nullopt;
    // A false from here on comes after RComp0, TempCo and FullCapNom were already sent to the
    // gauge.
    if (!mixSoc) return false;
    const int32_t product = static_cast<int32_t>(static_cast<uint32_t>(*mixSoc) * *fullCapNom);
    // MixSOC counts 1/256 %, so dividing by 256 * 100 = 25600 gives the remaining capacity in
    // FullCapNom's unit: 12800 (50 %) * 14000 / 25600 = 7000.
    bus.writeAndVerify(eRegMixCapNom, static_cast<uint16_t>(product / 25600));
    bus.writeAndVerify(eRegFullCapRep, static_cast<uint16_t>(learned->fullCapRep));
    bus.writeAndVerify(eRegDPAcc, kRestoreDPAcc);
    bus.writeAndVerify(eRegDQAcc, static_cast<uint16_t>(learned->fullCapNom / 16));
  }
  Sleep(kRestoreSettleMs);
  cGaugeBus bus("CMAX17055::restoreBatteryLearnedParams");
  if (!bus.isOpen()) return false;
  bus.writeAndVerify(eRegCycles, static_cast<uint16_t>(learned->cycles));
  // The value is not used; a successful read leaves a line in the CSV trace.
  bus.read(eRegVEmpty);
  return true;
}

bool CMAX17055::quickStartBattery(int designCapacity, bool reinit)
{
  const char* const name = "CMAX17055::quickStartBattery";
  // Runs before this method takes the bus, because initOnPor takes it for itself. Its result does
  // not stop the quick start.
  if (reinit) initOnPor(true);
  {
    cGaugeBus bus(name);
    // Bit 12 must be seen set and then seen clear; if either step fails, FullCapRep is not
    // touched.
    if (!setMiscBit12(bus, true) || !setMiscBit12(bus, false)) return false;
  }
  Sleep(kQuickStartSettleMs);
  {
    cGaugeBus bus(name);
    if (!bus.isOpen()) return false;
    // The register counts 0.5 mAh, hence the doubling: 3500 mAh is written as 7000.
    bus.writeAndVerify(eRegFullCapRep, static_cast<uint16_t>(static_cast<int64_t>(designCapacity * 2.0)));
  }
  Sleep(kQuickStartSettleMs);
  cGaugeBus bus(name);
  const std::optional<uint16_t> repCap = bus.read(eRegRepCap);
  const std::optional<uint16_t> repSoc = repCap ? bus.read(eRegRepSOC) : std::nullopt;
  const std::optional<uint16_t> vEmpty = repSoc ? bus.read(eRegVEmpty) : std::nullopt;
  // Each read runs only if the one before it succeeded, so an empty vEmpty stands for a failure of
  // any of the three.
  if (!vEmpty) return false;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_GAUGE, "%s: RepCap %u, RepSOC %u%%, REG_EMPTY_VOLTAGE %u", name,
       static_cast<unsigned>(scaledSigned(*repCap, 0.5f)), static_cast<unsigned>(scaledSigned(*repSoc, 1.0f / 256)),
       static_cast<unsigned>(*vEmpty));
  return true;
}

bool FillPowerStatusFromGauge(DWORD& word)
{
  BatteryState state{};
  // getBatteryState leaves the masks alone, so they are filled here; maskEmpty is used below.
  state.maskNotReady = 1;
  state.maskFull = 128;
  state.maskEmpty = 256;
  if (!max17055().getBatteryState(&state)) {
    word &= ~PWR_CHARGE_VALID;
    return false;
  }
  // Packs the percentage as twice its value plus one: 0 % gives 1, 50 % gives 101, 100 % gives
  // 201.
  const DWORD charge = (static_cast<DWORD>(state.stateOfCharge) * 2 + 1) & 0xFF;
  // The low byte is kept and the rest rebuilt: 80 % and 3750 mV give 0x0EA6A1 above the old low
  // byte.
  word = (word & 0xFFu) | charge << 8 | (state.cellVoltage & 0xFFFF) << 16;
  word &= ~(PWR_BATTERY_LOW | PWR_BATTERY_CRITICAL);
  // Both flags follow the gauge's empty detection.
  if ((state.fstat & state.maskEmpty) != 0) word |= PWR_BATTERY_LOW;
  if ((state.fstat & kFStatEmpty) != 0) word |= PWR_BATTERY_CRITICAL;
  return true;
}

namespace {

// A number of the state line: decimal, a minus sign first when negative.
std::string decimal(int32_t value)
{
  return FormatStdString("%d", static_cast<int>(value));
}

}  // namespace

void LogBatteryStateCsv()
{
  BatteryState state{};
  if (!max17055().getBatteryState(&state)) return;
  // The upper nine bits hold the empty voltage in 10 mV steps: 0x9652 >> 7 is 300, printed as
  // 3.00.
  const unsigned emptyCentivolts = state.emptyVoltage >> 7;
  const std::string volts = FormatStdString("%.3f", state.cellVoltage / 1000.0);
  const std::string emptyVolts = FormatStdString("%.2f", emptyCentivolts / 100.0);
  battery_csv_state(FormatStdString(
      "%s;%s;%s;%s;%s;%s;%s;%d;%u;%4.4x;%u;%u;%s (%4.4x)\n", decimal(static_cast<int32_t>(state.voltageSoc)).c_str(),
      decimal(state.stateOfCharge).c_str(), volts.c_str(), decimal(static_cast<int32_t>(state.designCapacity)).c_str(),
      decimal(static_cast<int32_t>(state.fullCapacity)).c_str(), decimal(state.current).c_str(),
      decimal(state.averageCurrent).c_str(), static_cast<int>(state.temperature), state.cycles, state.fstat,
      (state.fstat >> 7) & 1u, (state.fstat >> 8) & 1u, emptyVolts.c_str(), state.emptyVoltage));
}
