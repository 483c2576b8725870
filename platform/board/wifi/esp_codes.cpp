// The driver codes of "ESP2:" as the module answers them.
#include "platform/board/wifi/esp_state.h"

#include "platform/clock/clock.h"

#include <algorithm>
#include <cstring>

namespace {

// WAIT_TIMEOUT, as the driver reports an expired wait in its records.
constexpr uint32_t kWaitTimeout = 258;

// Reads 32-bit word number index, counted in words rather than bytes: index 1 is bytes 4 to 7.
// memcpy is used because a caller's buffer need not be aligned for uint32_t. Nothing is checked
// here, so the caller must have tested the pointer and the size first.
uint32_t wordAt(const void* in, size_t index)
{
  uint32_t word = 0;
  memcpy(&word, static_cast<const uint8_t*>(in) + index * 4, 4);
  return word;
}

// The counterpart of wordAt for replies, with the same rule: the handler compares outSize with its
// full reply length before the first call.
void putWord(void* out, size_t index, uint32_t word)
{
  memcpy(static_cast<uint8_t*>(out) + index * 4, &word, 4);
}

// The {8, argument} input of the waiting codes: the argument, or nothing when malformed.
std::optional<uint32_t> argument(const void* in, DWORD inSize)
{
  // Only the buffer's length decides; the leading size word is not compared with 8. Input {8, 500}
  // yields 500. An argument of 0 is still a value, so callers must test the optional itself and
  // not the number in it.
  if (in == nullptr || inSize < 8) return std::nullopt;
  return wordAt(in, 1);
}

// Codes that need the runtime firmware to answer.
bool needsRuntime(DWORD code)
{
  // The flash, log, statistics and runtime waits are left out because they have to work while the
  // module is still booting or being programmed. Unknown codes also yield false, so that they
  // reach the default case of ioControl and are counted as invalid.
  switch (code) {
  case ESP_IOCTL_CONNECT:
  case ESP_IOCTL_DISCONNECT:
  case ESP_IOCTL_SCANSTART:
  case ESP_IOCTL_SCANSTOP:
  case ESP_IOCTL_GETSCANLIST:
  case ESP_IOCTL_STARTWPS:
  case ESP_IOCTL_GETFWVER:
  case ESP_IOCTL_GET_AP_STATE:
  case ESP_IOCTL_SET_OR_QUERY_MODE:
    return true;
  default:
    return false;
  }
}

// Word indices of the statistics record that the simulation counts.
enum eStatWord : size_t {
  // Word 0 holds the record's size, so the counters start at 1. An index times 4 is the byte
  // offset in the reply: eStatChipVersion, 33, lies at byte 132. Each value must stay below
  // ESP_STATS_WORDS.
  eStatVersion = 1,
  eStatIoctlInvalid = 21,
  eStatPowerCycles = 25,
  eStatDataRxBytes = 28,
  eStatDataTxBytes = 29,
  eStatChipVersion = 33,
  eStatChipDataRxBytes = 45,
  eStatChipDataTxBytes = 46,
  eStatLogSetCalls = 51,
  eStatLogSetOk = 52,
  eStatLogWaitCalls = 56,
  eStatLogWaitTimeout = 57,
  eStatLogReadCalls = 58,
  eStatLogReadZero = 60,
  eStatLogLevelDriver = 66,
  eStatLogLevelChip = 67,
  eStatLogFilterLevel = 69,
  eStatLogSetCmdSent = 72,
  eStatLogSetAck = 73,
  eStatScanEvents = 77,
};

}  // namespace

// Each request is dispatched with the state's lock held, so a handler sees one consistent state.
// The handlers that wait get the guard itself, because the condition variable has to release the
// lock while they sleep. After such a wait the state may have changed, and they must look at it
// again.
DWORD cEsp8266Model::sState::ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize,
                                       DWORD& returned)
{
  // Set before any early return, so that a refused or failed request reports no output bytes.
  returned = 0;
  bool republish = false;
  DWORD result = ERROR_SUCCESS;
  {
    std::unique_lock<std::mutex> guard(lock);
    // A handle opened before the module lost power reaches a driver that is gone.
    if (stopping || !driver) return ERROR_NOT_READY;
    // Recorded before the runtime check, so codes refused with ERROR_NOT_READY are also listed and
    // their input counted.
    codes.push_back(code);
    bytesIn += inSize;
    if (needsRuntime(code) && !runtime) return ERROR_NOT_READY;
    switch (code) {
    case ESP_IOCTL_CONNECT:
      result = connect(in, inSize);
      // A successful connect has dropped the old association and adapter, which the outside only
      // learns through publish(). A refused one has changed nothing.
      republish = result == ERROR_SUCCESS;
      break;
    case ESP_IOCTL_DISCONNECT:
      disassociateLocked();
      republish = true;
      break;
    case ESP_IOCTL_SCANSTART:
      scanning = true;
      ++scanEvents;
      break;
    case ESP_IOCTL_SCANSTOP:
      scanning = false;
      break;
    case ESP_IOCTL_GETSCANLIST:
      result = faults[eFaultScanList] ? ERROR_GEN_FAILURE : scanList(out, outSize, returned);
      break;
    case ESP_IOCTL_STARTWPS: {
      // Each start takes a new number, and wpsEnds ignores any other. A second start while a run
      // is pending therefore leaves just the later one to finish and signal the event.
      const uint64_t run = ++wpsGeneration;
      after(timings.wpsMs, [this, run] { wpsEnds(run); });
      break;
    }
    case ESP_IOCTL_GETWPS:
      // Answers with the record of the last run that ended. Starting a new run does not clear it,
      // so a caller should wait for the WPS event before reading.
      if (out == nullptr || outSize < sizeof wpsResult) result = ERROR_INSUFFICIENT_BUFFER;
      else {
        memcpy(out, &wpsResult, sizeof wpsResult);
        returned = sizeof wpsResult;
      }
      break;
    case ESP_IOCTL_GETFWVER:
      if (faults[eFaultFirmwareVersion]) result = ERROR_GEN_FAILURE;
      else if (out == nullptr || outSize < 4) result = ERROR_INSUFFICIENT_BUFFER;
      else {
        putWord(out, 0, version);
        returned = 4;
      }
      break;
    case ESP_IOCTL_WAIT_FLASHDONE:
      result = waitFlash(guard, in, inSize, out, outSize, returned);
      break;
    case ESP_IOCTL_LOG_WAIT:
    case ESP_IOCTL_LOG_READ:
    case ESP_IOCTL_LOG_SET_LEVEL:
      result = logCode(guard, code, in, inSize, out, outSize, returned);
      break;
    case ESP_IOCTL_GET_STATS:
      result = statistics(in, inSize, out, outSize, returned);
      break;
    case ESP_IOCTL_WAIT_RUNTIME:
      result = waitRuntime(guard, in, inSize, out, outSize, returned);
      break;
    case ESP_IOCTL_GET_AP_STATE:
      result = apState(out, outSize, returned);
      break;
    case ESP_IOCTL_SET_OR_QUERY_MODE:
      result = selectMode(in, inSize, out, outSize, returned);
      break;
    default:
      ++invalidCodes;
      result = ERROR_NOT_SUPPORTED;
    }
    // Added after the handler has run, so a statistics reply does not include its own 332 bytes in
    // bytesOut, while its input is already in bytesIn.
    bytesOut += returned;
  }
  // publish() takes the lock itself, and the mutex is not recursive, so it has to run after the
  // guard's scope has closed.
  if (republish) publish();
  return result;
}

// Success means only that the attempt was accepted. The outcome is decided later in associate() on
// the worker thread, and a caller sees it through apState(). Parameter and fault checks come
// first, so that a refused request leaves an existing association alone.
DWORD cEsp8266Model::sState::connect(const void* in, DWORD inSize)
{
  if (in == nullptr || inSize < sizeof(EspConnectRecord)) return ERROR_INVALID_PARAMETER;
  if (faults[eFaultConnect]) return ERROR_GEN_FAILURE;
  EspConnectRecord request;
  memcpy(&request, in, sizeof request);
  // A new join replaces whatever the module was joined to or trying.
  disassociateLocked();
  // Has to be read after disassociateLocked(), which advances the number; an earlier value would
  // make associate() discard this very attempt.
  const uint64_t attempt = attemptGeneration;
  scanning = false;
  // The record is captured by value because the step runs after this call has returned, when the
  // caller's buffer may be gone.
  after(timings.associateMs, [this, attempt, request] { associate(attempt, request); });
  return ERROR_SUCCESS;
}

DWORD cEsp8266Model::sState::scanList(void* out, DWORD outSize, DWORD& returned)
{
  if (out == nullptr || outSize < 4) return ERROR_INSUFFICIENT_BUFFER;
  // The count word takes 4 bytes and only whole items are written. A buffer of 100 bytes has room
  // for 96 / 42 = 2 items, the full 25000 bytes for 595. Networks beyond that are dropped without
  // an error.
  const size_t room = (std::min<size_t>(outSize, ESP_SCANLIST_BYTES) - 4) / sizeof(EspScanItem);
  const size_t count = std::min(room, networks.size());
  auto* bytes = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < count; ++i) {
    const sNetwork& network = networks[i];
    // Zeroed for each item, so that the unused byte and the tail of a short SSID do not carry
    // stray data to the caller.
    EspScanItem item{};
    memcpy(item.bssid, network.bssid.data(), sizeof item.bssid);
    item.ssidLength = static_cast<uint8_t>(std::min(network.ssid.size(), sizeof item.ssid));
    memcpy(item.ssid, network.ssid.data(), item.ssidLength);
    // The configured strength is wider than the record's signed byte; without the clamp a value
    // such as -130 would wrap to a positive one.
    item.rssi = static_cast<int8_t>(std::clamp(network.rssi, -128, 127));
    item.authMode = static_cast<uint8_t>(network.authMode);
    memcpy(bytes + 4 + i * sizeof item, &item, sizeof item);
  }
  putWord(out, 0, static_cast<uint32_t>(count));
  // Counts just what was written: two items give 4 + 2 * 42 = 88 bytes, and an empty list gives 4.
  returned = static_cast<DWORD>(4 + count * sizeof(EspScanItem));
  return ERROR_SUCCESS;
}

DWORD cEsp8266Model::sState::apState(void* out, DWORD outSize, DWORD& returned)
{
  if (out == nullptr || outSize < sizeof(EspApState)) return ERROR_INSUFFICIENT_BUFFER;
  EspApState state{};
  state.size = sizeof state;
  // Without an association the zeroed record goes out with connected at 0, and the call still
  // succeeds. The association exists before the address does, so connected can be 1 while no
  // adapter is published.
  if (association) {
    state.connected = 1;
    state.ssidLength = static_cast<uint8_t>(std::min(association->ssid.size(), sizeof state.ssid));
    memcpy(state.ssid, association->ssid.data(), state.ssidLength);
    state.rssi = static_cast<int8_t>(std::clamp(association->rssi, -128, 127));
    memcpy(state.bssid, association->bssid.data(), sizeof state.bssid);
  }
  memcpy(out, &state, sizeof state);
  returned = sizeof state;
  return ERROR_SUCCESS;
}

DWORD cEsp8266Model::sState::selectMode(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned)
{
  if (in == nullptr || inSize < 4) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || outSize < 4) return ERROR_INSUFFICIENT_BUFFER;
  // 0 only asks; 1 to 3 are the modes.
  const uint32_t requested = wordAt(in, 0);
  if (requested > ESP_MODE_PROVISIONING) return ERROR_INVALID_PARAMETER;
  // With the stuck fault the request still succeeds, but the reply carries the unchanged mode.
  // Asking for 2 while in mode 1 then returns 1, so a caller has to compare the answer with what
  // it asked for.
  if (requested != 0 && !faults[eFaultModeStuck]) mode = requested;
  putWord(out, 0, mode);
  returned = 4;
  return ERROR_SUCCESS;
}

DWORD cEsp8266Model::sState::waitRuntime(std::unique_lock<std::mutex>& guard, const void* in, DWORD inSize,
                                         void* out, DWORD outSize, DWORD& returned)
{
  const auto timeout = argument(in, inSize);
  if (!timeout) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || outSize < sizeof(EspRuntimeWait)) return ERROR_INSUFFICIENT_BUFFER;
  // Taken before the wait, which releases the lock. If power is lost and returns meanwhile, the
  // number differs, and the wait ends instead of carrying over to the new boot.
  const uint64_t generation = powerGeneration;
  changed.wait_until(guard, clock_deadline(*timeout),
                     [&] { return runtime || stopping || generation != powerGeneration; });
  EspRuntimeWait reply{};
  reply.size = sizeof reply;
  // runtime alone is not enough: it could already belong to a later power cycle than the one this
  // call began with.
  const bool ready = runtime && generation == powerGeneration;
  reply.waitResult = ready ? 0 : kWaitTimeout;
  reply.error = ready ? 0 : ERROR_TIMEOUT;
  reply.ready = ready ? 1 : 0;
  reply.version = ready ? version : 0;
  // 2 runtime running, 1 still booting or flashing, 0 gone.
  reply.controlState = ready ? 2 : (driver && generation == powerGeneration ? 1 : 0);
  memcpy(out, &reply, sizeof reply);
  returned = sizeof reply;
  // An expired wait is also a successful call; the caller has to read waitResult or ready.
  // waitFlash differs here and returns ERROR_TIMEOUT.
  return ERROR_SUCCESS;
}

DWORD cEsp8266Model::sState::waitFlash(std::unique_lock<std::mutex>& guard, const void* in, DWORD inSize, void* out,
                                       DWORD outSize, DWORD& returned)
{
  const auto timeout = argument(in, inSize);
  if (!timeout) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || outSize < sizeof(EspFlashStatus)) return ERROR_INSUFFICIENT_BUFFER;
  const uint32_t started = GetTickCount();
  // A time-out of 0 is a pure query: it skips the wait, and a running flash is then reported with
  // error 0 and ERROR_SUCCESS.
  if (*timeout != 0)
    changed.wait_until(guard, clock_deadline(*timeout), [&] { return !flashBusyLocked() || stopping; });
  const bool busy = flashBusyLocked();
  EspFlashStatus status{};
  status.size = sizeof status;
  // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 gives 32
  // ms.
  status.waitedMs = GetTickCount() - started;
  status.flashState = busy ? 1 : flashState;
  status.error = busy && *timeout != 0 ? kWaitTimeout : 0;
  status.currentVersion = version;
  status.targetVersion = flashTarget;
  // One unit is held back, so at most 127 are copied and the zeroed record keeps its terminating
  // NUL.
  const size_t units = std::min(flashError.size(), std::size(status.errorText) - 1);
  // The error texts are ASCII; each byte is one UTF-16 unit.
  for (size_t i = 0; i < units; ++i) status.errorText[i] = static_cast<unsigned char>(flashError[i]);
  memcpy(out, &status, sizeof status);
  returned = sizeof status;
  // The record is complete even when the result is ERROR_TIMEOUT, so the caller can still read the
  // state and versions from it.
  return busy && *timeout != 0 ? ERROR_TIMEOUT : ERROR_SUCCESS;
}

DWORD cEsp8266Model::sState::statistics(const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned)
{
  // The argument has to be present, but its value does not affect the reply.
  if (!argument(in, inSize)) return ERROR_INVALID_PARAMETER;
  if (out == nullptr || outSize < ESP_STATS_BYTES) return ERROR_INSUFFICIENT_BUFFER;
  // Words without a counter in the simulation stay 0.
  uint32_t words[ESP_STATS_WORDS] = {};
  words[0] = ESP_STATS_BYTES;
  words[eStatVersion] = 1;
  words[eStatIoctlInvalid] = invalidCodes;
  words[eStatPowerCycles] = powerCycles;
  words[eStatDataRxBytes] = bytesIn;
  words[eStatDataTxBytes] = bytesOut;
  words[eStatChipVersion] = runtime ? version : 0;
  // The chip's view mirrors the driver's: what one side receives the other has sent.
  words[eStatChipDataRxBytes] = bytesOut;
  words[eStatChipDataTxBytes] = bytesIn;
  words[eStatLogSetCalls] = logSetCalls;
  // A level change that passes the checks in logCode always succeeds, so calls, successes,
  // commands sent and acknowledgements are one number.
  words[eStatLogSetOk] = logSetCalls;
  words[eStatLogWaitCalls] = logWaitCalls;
  words[eStatLogWaitTimeout] = logWaitTimeouts;
  words[eStatLogReadCalls] = logReadCalls;
  // Every read returns no log bytes, so each one is also a zero read.
  words[eStatLogReadZero] = logReadCalls;
  words[eStatLogLevelDriver] = logLevel;
  words[eStatLogLevelChip] = logLevel;
  words[eStatLogFilterLevel] = logLevel;
  words[eStatLogSetCmdSent] = logSetCalls;
  words[eStatLogSetAck] = logSetCalls;
  words[eStatScanEvents] = scanEvents;
  for (size_t i = 0; i < ESP_STATS_WORDS; ++i) putWord(out, i, words[i]);
  returned = ESP_STATS_BYTES;
  return ERROR_SUCCESS;
}

// Serves the three log codes that ioControl routes here, so the default case is LOG_READ. In each
// case the buffers are checked before the counter moves, which keeps malformed requests out of the
// log statistics.
DWORD cEsp8266Model::sState::logCode(std::unique_lock<std::mutex>& guard, DWORD code, const void* in, DWORD inSize,
                                     void* out, DWORD outSize, DWORD& returned)
{
  switch (code) {
  case ESP_IOCTL_LOG_SET_LEVEL: {
    if (in == nullptr || inSize < 8) return ERROR_INVALID_PARAMETER;
    if (out == nullptr || outSize < 12) return ERROR_INSUFFICIENT_BUFFER;
    ++logSetCalls;
    // Only the first two words of the input are used; the level is the second.
    logLevel = wordAt(in, 1);
    putWord(out, 0, 12);
    putWord(out, 1, logLevel);
    putWord(out, 2, 0);
    returned = 12;
    return ERROR_SUCCESS;
  }
  case ESP_IOCTL_LOG_WAIT: {
    const auto timeout = argument(in, inSize);
    if (!timeout) return ERROR_INVALID_PARAMETER;
    if (out == nullptr || outSize < 20) return ERROR_INSUFFICIENT_BUFFER;
    ++logWaitCalls;
    // The simulated module never logs: the wait runs out unless the module goes away.
    const uint64_t generation = powerGeneration;
    changed.wait_until(guard, clock_deadline(*timeout), [&] { return stopping || generation != powerGeneration; });
    ++logWaitTimeouts;
    // {size, wait result, bytes ready, dropped, reserved}
    putWord(out, 0, 20);
    putWord(out, 1, kWaitTimeout);
    putWord(out, 2, 0);
    putWord(out, 3, 0);
    putWord(out, 4, 0);
    returned = 20;
    return ERROR_SUCCESS;
  }
  default: {
    if (in == nullptr || inSize < 8) return ERROR_INVALID_PARAMETER;
    if (out == nullptr || outSize < 16) return ERROR_INSUFFICIENT_BUFFER;
    ++logReadCalls;
    putWord(out, 0, 16);
    // The reply is the 16-byte head alone: its size, then zeros, with no log bytes behind it.
    putWord(out, 1, 0);
    putWord(out, 2, 0);
    putWord(out, 3, 0);
    returned = 16;
    return ERROR_SUCCESS;
  }
  }
}
