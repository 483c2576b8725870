// The runtime power-on of the module, its modes, and the programming power-on.
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/log/CLoggerQueue.h"
#include "platform/clock/clock.h"

#include <algorithm>

namespace {

constexpr DWORD kPollMs = 100;
constexpr const char* kRuntime = "CWiFiEx::PowerOnRuntime";

DWORD remaining(DWORD timeout, DWORD started)
{
  // Unsigned subtraction stays right when the tick counter wraps: started at 0xFFFFFF00 and read
  // at 0x100 gives 0x200, or 512 ms. With a timeout of 30000 that leaves 29488. The test below
  // keeps a late call from wrapping to a huge rest.
  const DWORD elapsed = GetTickCount() - started;
  return elapsed >= timeout ? 0 : timeout - elapsed;
}

}  // namespace

bool CWiFiEx::ProbeEsp8266DriverLoaded()
{
  // Uses the kind from the last lookup, so the lookup must come first, as in waitDriver. For
  // another kind of card the driver is not opened at all.
  if (cardKind() != WIFI_CARD_ESP8266 || !esp_driver_opens()) return false;
  m_bDriverSeen = true;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: ESP2 driver detected without scan", "CWiFiEx::ProbeEsp8266DriverLoaded");
  return true;
}

bool CWiFiEx::waitDriver(DWORD timeout, DWORD started)
{
  for (;;) {
    // Tried before the time is checked, so even a timeout of 0 gets one look. The lookup is
    // repeated in each round because the driver only appears some time after the pins are set.
    if (GetFirstWirelessNetworkCard() && ProbeEsp8266DriverLoaded()) return true;
    if (remaining(timeout, started) == 0) return false;
    Sleep(kPollMs);
  }
}

// Waits for the firmware with what the driver wait has left of the common timeout: of 30000 ms
// with the driver seen after 2500, 27500 remain. On success it stores the version and tells the
// logger.
bool CWiFiEx::waitRuntime(DWORD timeout, DWORD started)
{
  const DWORD elapsed = GetTickCount() - started;
  const DWORD waitMs = remaining(timeout, started);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP2 driver detected elapsed=%lu wait_runtime_timeout=%lu", kRuntime,
       static_cast<unsigned long>(elapsed), static_cast<unsigned long>(waitMs));
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: wait runtime EVN_POWERON starts timeout=%lu", kRuntime,
       static_cast<unsigned long>(waitMs));
  const DWORD waitStart = GetTickCount();
  EspRuntimeWait reply{};
  sEspResult result;
  for (;;) {
    const DWORD left = remaining(waitMs, waitStart);
    // The wait passed to the driver is at least 1 ms, also in the last round when nothing is left.
    DWORD in[2] = {8, std::max<DWORD>(left, 1)};
    // Cleared for each try, so a failed call logs zeros and not the fields of an earlier reply.
    reply = EspRuntimeWait{};
    result = esp_ioctl(ESP_IOCTL_WAIT_RUNTIME, in, sizeof in, &reply, sizeof reply);
    // Only a driver that could not be opened is tried again. Any other outcome, good or bad, is
    // final, and with no time left the current try was the last.
    if (result.call != eEspCallNotOpened || left == 0) break;
    // The pause never runs past the deadline: with 40 ms left it sleeps 40, not 100.
    Sleep(std::min(kPollMs, left));
  }
  // The call must succeed and return a full reply before its fields count; then both the ready
  // flag and a valid version are needed.
  const bool ready = result.ok() && result.returned >= sizeof reply && reply.ready != 0 &&
                     esp_version_valid(reply.version);
  if (!ready) {
    // The error shown is the one in the reply when the call itself worked, otherwise the error of
    // the call.
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266,
         "%s: runtime firmware wait failed wait=%lu err=%lu ready=%lu ctrl=%lu version=%lu", kRuntime,
         static_cast<unsigned long>(reply.waitResult),
         static_cast<unsigned long>(result.ok() ? reply.error : result.error),
         static_cast<unsigned long>(reply.ready), static_cast<unsigned long>(reply.controlState),
         static_cast<unsigned long>(reply.version));
    return false;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: runtime firmware ready version=%lu wait=%lu ctrl=%lu elapsed=%lu",
       kRuntime, static_cast<unsigned long>(reply.version), static_cast<unsigned long>(reply.waitResult),
       static_cast<unsigned long>(reply.controlState), static_cast<unsigned long>(GetTickCount() - started));
  m_firmwareVersion = reply.version;
  GetLogger()->NotifyWiFiDriverLoaded(true);
  return true;
}

// When the module is off, this starts the threads, drives the pins and waits for driver and
// firmware, all within one timeout. When it is already on, only the mode is selected. Each failure
// goes through PowerOff, so false leaves the status at off, even for a module that was running
// before the call.
bool CWiFiEx::PowerOnRuntime(DWORD timeout, DWORD mode)
{
  std::lock_guard<std::recursive_mutex> power(m_powerLock);
  // Of the three modes only provisioning allows scanning. The flag is set before the threads
  // start, so they do not run with the true that PowerOff left behind.
  m_bScanAllowed = mode == ESP_MODE_PROVISIONING;
  if (GetStatus() == _WIFI_POWER_OFF) {
    if (!startThreads()) {
      PowerOff();
      BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE", kRuntime);
      return false;
    }
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_WAIT_CARD", kRuntime);
    setStatus(_WIFI_WAIT_CARD);
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: power-on sequence starts timeout=%lu", kRuntime,
         static_cast<unsigned long>(timeout));
    // Taken before SetHardware, so its 1650 ms of sleeps count too: a timeout of 30000 leaves at
    // most 28350 for the driver and the firmware.
    const DWORD started = GetTickCount();
    SetHardware();
    if (!waitDriver(timeout, started)) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: driver response timeout", kRuntime);
      PowerOff();
      BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE", kRuntime);
      return false;
    }
    if (!waitRuntime(timeout, started)) {
      PowerOff();
      BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE", kRuntime);
      return false;
    }
  }
  if (cardKind() == WIFI_CARD_ESP8266) {
    DWORD current = 0;
    // Both tests are needed: the call can succeed while the module reports a mode other than the
    // one asked for.
    if (!SelectMode(mode, current) || current != mode) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: runtime mode mismatch requested=%lu current=%lu", kRuntime,
           static_cast<unsigned long>(mode), static_cast<unsigned long>(current));
      PowerOff();
      BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE", kRuntime);
      return false;
    }
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- %s", kRuntime, "TRUE");
  // Also reached when the module was already on and waitRuntime, which sends the same notice, was
  // skipped.
  GetLogger()->NotifyWiFiDriverLoaded(true);
  return true;
}

// True means that an answer came, not that the mode was accepted: callers must compare current
// with what they asked for. Other kinds of card have no such mode, so the request is simply echoed
// back as reached.
bool CWiFiEx::SelectMode(DWORD mode, DWORD& current)
{
  static const char* const kName = "CWiFiEx::SelectMode";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+ mode=%lu", kName, static_cast<unsigned long>(mode));
  if (cardKind() != WIFI_CARD_ESP8266) {
    current = mode;
    return true;
  }
  DWORD requested = mode;
  // Cleared first, so a call that fails without writing an answer leaves 0 for the caller's log.
  current = 0;
  const sEspResult result = esp_ioctl(ESP_IOCTL_SET_OR_QUERY_MODE, &requested, sizeof requested, &current, sizeof current);
  if (result.call == eEspCallNotOpened) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: error open ESP2: %lu", kName, static_cast<unsigned long>(result.error));
    return false;
  }
  if (!result.ok()) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_SET_OR_QUERY_MODE mode=%lu error=%lu", kName,
         static_cast<unsigned long>(mode), static_cast<unsigned long>(result.error));
    return false;
  }
  // A reply of fewer than the four bytes of a DWORD would leave current only partly written, so it
  // counts as a failure.
  if (result.returned < sizeof current) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_SET_OR_QUERY_MODE short response bytes=%lu", kName,
         static_cast<unsigned long>(result.returned));
    return false;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ESP_IOCTL_SET_OR_QUERY_MODE requested=%lu current=%lu", kName,
       static_cast<unsigned long>(mode), static_cast<unsigned long>(current));
  return true;
}

bool CWiFiEx::SetMode(DWORD mode)
{
  DWORD current = 0;
  return SelectMode(mode, current) && current == mode;
}

DWORD CWiFiEx::GetFirmwareVersion()
{
  // Zero until a firmware wait has succeeded, and zero again after PowerOff.
  return m_firmwareVersion;
}

namespace {

// The "%s-+" / "%s- TRUE" / "%s- return FALSE" frame of the power-on operations.
bool framed(const char* name, bool ok)
{
  if (ok) {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- TRUE", name);
  } else {
    BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s- return FALSE", name);
  }
  return ok;
}

}  // namespace

bool CWiFiEx::PowerOnNormal(DWORD timeout)
{
  static const char* const kName = "CWiFiEx::PowerOnNormal";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+", kName);
  return framed(kName, PowerOnRuntime(timeout, ESP_MODE_NORMAL));
}

bool CWiFiEx::PowerOnForWps(DWORD timeout)
{
  static const char* const kName = "CWiFiEx::PowerOnForWps";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+", kName);
  if (!PowerOnRuntime(timeout, ESP_MODE_WPS)) return framed(kName, false);
  // Started only once the module has reported WPS mode, and after PowerOnRuntime has released its
  // hold on the power lock.
  StartWps();
  return framed(kName, true);
}

bool CWiFiEx::PowerOnForProvisioning(DWORD timeout)
{
  static const char* const kName = "CWiFiEx::PowerOnForProvisioning";
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+", kName);
  if (!PowerOnRuntime(timeout, ESP_MODE_PROVISIONING)) return framed(kName, false);
  m_bScanAllowed = true;
  StartScan();
  return framed(kName, true);
}

// Only sets the pins: it starts no threads, waits for no driver and ignores the timeout, so true
// does not mean that the module answers. The status stays at _WIFI_WAIT_CARD. PowerOnRuntime would
// then skip its power-on sequence, so PowerOff must come between programming and normal use.
bool CWiFiEx::PowerOnForFirmwareProgramming(DWORD)
{
  static const char* const kName = "CWiFiEx::PowerOnForFirmwareProgramming";
  std::lock_guard<std::recursive_mutex> power(m_powerLock);
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_ESP8266, "%s-+", kName);
  // A module that is already on in any state is left as it is, and the call still returns true.
  if (GetStatus() == _WIFI_POWER_OFF) {
    m_bStop = false;
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_WAIT_CARD", kName);
    setStatus(_WIFI_WAIT_CARD);
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: firmware-programming power-on starts", kName);
    SetHardware();
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266,
         "%s: firmware-programming power-on complete, wait is owned by update_wifi_driver", kName);
  }
  return framed(kName, true);
}
