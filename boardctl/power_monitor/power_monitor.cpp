// The power monitor thread and the power status word.
#include "boardctl/power_monitor/power_monitor.h"

#include "boardctl/MAX17055/CMAX17055.h"
#include "boardctl/boardctl/user_ini.h"
#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/power_monitor/cLegacyBattery.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/text/board_text.h"
#include "boardctl/usb/usb.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/devnotify.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/msgqueue.h"
#include "platform/wince/power.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr const wchar_t* kTerminateEvent = L"SOFTWARE/PMTestPrograms/PMMON/Terminate";
constexpr const wchar_t* kUsbSupplyEvent = L"SOFTWARE/PMTestPrograms/PMMON/USB5V";
constexpr DWORD kNotificationMessageSize = 864;
constexpr const wchar_t* kPowerKey = L"SYSTEM\\CurrentControlSet\\Control\\Power";
constexpr const wchar_t* kInterfacesSubKey = L"Interfaces";
constexpr size_t kMaxRegistrations = 64;
// Value names longer than this cannot be a class in braces.
constexpr DWORD kValueNameChars = 128;
constexpr DWORD kPollMs = 5000;
constexpr DWORD kSettleMs = 1000;
constexpr DWORD kChargeEndSettleMs = 5000;
constexpr DWORD kBatteryLogMs = 60000;
constexpr uint16_t kDefaultAdcHigh = 2815;
constexpr uint16_t kDefaultAdcLow = 1991;
constexpr uint16_t kAdcHighMin = 2048;
constexpr uint16_t kAdcHighMax = 3072;
constexpr uint16_t kAdcLowMin = 1536;
// Each thread ends as soon as the terminate event reaches it; one that has not by then is left.
constexpr DWORD kStopWaitMs = 5000;

// The word and what the monitor thread alone keeps beside it.
std::mutex g_wordLock;
std::atomic<bool> g_wordExists{false};
DWORD g_word = 0;          // under g_wordLock
DWORD g_published = 0;     // under g_wordLock
cLegacyBattery g_legacy;   // under g_wordLock

std::atomic<POWER_RESTORE_CALLBACK> g_restore{nullptr};
std::atomic<HANDLE> g_terminate{nullptr};
HANDLE g_notifications = nullptr;
// The queue's registrations for the power interface classes; made and stopped by the start-up
// and the stop only, on the caller's thread.
std::vector<HANDLE> g_registrations;
std::atomic<bool> g_sleeping{false};
std::atomic<uint16_t> g_adcHigh{kDefaultAdcHigh};
std::atomic<uint16_t> g_adcLow{kDefaultAdcLow};
sDevThreadParams g_devParams{};
// The running threads; used by the start-up and the stop only, on the caller's thread.
HANDLE g_monitorThread = nullptr;
HANDLE g_devThread = nullptr;

bool gaugeBoard()
{
  return stm32HardwareKind() == STM32_KIND_320;
}

// Takes the microcontroller's power byte into bits 2 and 4; a change starts the voltage
// filter afresh, since the supply moves the battery's voltage. Under g_wordLock.
void applyStm32PowerByte()
{
  const uint16_t powerByte = g_stm32PowerByte;
  const DWORD before = g_word;
  DWORD word = before & ~(PWR_CHARGER | PWR_CHARGING);
  if (powerByte & 0x01) word |= PWR_CHARGER;
  if (powerByte & 0x02) word |= PWR_CHARGING;
  word |= PWR_CHARGER_KNOWN | PWR_CHARGING_KNOWN;
  if ((word ^ before) & (PWR_CHARGER | PWR_CHARGING)) g_legacy.resetFilter();
  g_word = word;
}

void takeBatteryReading()
{
  if (gaugeBoard()) return;
  std::lock_guard<std::mutex> guard(g_wordLock);
  g_legacy.handle(g_word);
}

// A supply event: the power byte, the gauge (kind 320), then a legacy reading.
void onSupplyEvent(bool usbEvent)
{
  {
    std::lock_guard<std::mutex> guard(g_wordLock);
    if (usbEvent) g_word = (g_word & ~PWR_USB) | (power_ac_line_online() ? PWR_USB : 0) | PWR_USB_KNOWN;
    applyStm32PowerByte();
    if (gaugeBoard()) FillPowerStatusFromGauge(g_word);
  }
  takeBatteryReading();
}

// How long the word settles after a supply event: charging that stopped with a supply still
// present waits longer, since the charger restarts a cycle that soon.
DWORD settleTime()
{
  std::lock_guard<std::mutex> guard(g_wordLock);
  const bool chargingStopped = (g_published & PWR_CHARGING) != 0 && (g_word & PWR_CHARGING) == 0;
  const bool supply = (g_word & (PWR_CHARGER | PWR_USB)) != 0;
  return chargingStopped && supply ? kChargeEndSettleMs : kSettleMs;
}

// Posts MESSAGE_PWR when a flag changed since the last publication; whether it posted.
bool publish()
{
  DWORD previous = 0;
  DWORD current = 0;
  {
    std::lock_guard<std::mutex> guard(g_wordLock);
    previous = g_published;
    current = g_word;
    g_published = current;
  }
  DWORD rising = current & ~previous & PWR_FLAGS_MASK;
  DWORD falling = previous & ~current & PWR_FLAGS_MASK;
  // A flag whose source had not reported yet did not change: it became known.
  DWORD unknown = 0;
  if ((previous & PWR_CHARGING_KNOWN) == 0) unknown |= PWR_CHARGING;
  if ((previous & PWR_CHARGER_KNOWN) == 0) unknown |= PWR_CHARGER;
  if ((previous & PWR_CHARGE_VALID) == 0) unknown |= PWR_BATTERY_CRITICAL | PWR_BATTERY_LOW;
  rising &= ~unknown;
  falling &= ~unknown;
  if (rising == 0 && falling == 0) return false;
  g_queue.put_message(MESSAGE_PWR, current, rising | falling << 8);
  return true;
}

struct sMonitorEvents {
  HANDLE powerByte = nullptr;
  HANDLE usbSupply = nullptr;
};

sMonitorEvents createMonitorEvents(const char* name)
{
  sMonitorEvents events;
  events.powerByte = CreateEvent(nullptr, FALSE, FALSE, kPowerByteEventName);
  if (events.powerByte == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE,
         "%s: CreateEvent() failed %d for create event SOFTWARE/PMTestPrograms/PMMON/MAX8903", name,
         static_cast<int>(GetLastError()));
  }
  events.usbSupply = CreateEvent(nullptr, FALSE, FALSE, kUsbSupplyEvent);
  if (events.usbSupply == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE,
         "%s: CreateEvent() failed %d for create event SOFTWARE/PMTestPrograms/PMMON/USB5V", name,
         static_cast<int>(GetLastError()));
  }
  return events;
}

DWORD MonThreadProc(LPVOID)
{
  const char* const name = __func__;
  // The events exist before the entry line, so whoever waits for that line can signal them.
  const sMonitorEvents events = createMonitorEvents(name);
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s+ uADCHigh:%d, uADCLow:%d", name, static_cast<int>(g_adcHigh),
       static_cast<int>(g_adcLow));
  if (!gaugeBoard()) {
    std::lock_guard<std::mutex> guard(g_wordLock);
    g_legacy.open(g_adcHigh, g_adcLow);
  }
  const HANDLE handles[] = {events.powerByte, g_notifications, g_terminate, events.usbSupply};
  bool settling = false;
  DWORD settleDeadline = 0;
  DWORD lastBatteryLog = 0;
  for (;;) {
    DWORD timeout = kPollMs;
    if (settling) {
      const int32_t left = static_cast<int32_t>(settleDeadline - GetTickCount());
      timeout = left > 0 ? static_cast<DWORD>(left) : 0;
    }
    const DWORD result = WaitForMultipleObjects(4, handles, FALSE, timeout);
    if (result == WAIT_OBJECT_0 || result == WAIT_OBJECT_0 + 3) {
      onSupplyEvent(result == WAIT_OBJECT_0 + 3);
      settleDeadline = GetTickCount() + settleTime();
      settling = true;
    } else if (result == WAIT_OBJECT_0 + 1) {
      ProcessDeviceNotification(g_notifications);
    } else if (result == WAIT_TIMEOUT) {
      if (gaugeBoard()) {
        std::lock_guard<std::mutex> guard(g_wordLock);
        FillPowerStatusFromGauge(g_word);
      }
      takeBatteryReading();
    } else {
      if (result == WAIT_OBJECT_0 + 2) {
        BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: termination event signaled", name);
      } else {
        BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: WaitForMultipleObjects returned %d (error %d)", name,
             static_cast<int>(result), static_cast<int>(GetLastError()));
      }
      break;
    }
    if (settling && static_cast<int32_t>(settleDeadline - GetTickCount()) > 0) continue;
    settling = false;
    const bool posted = publish();
    if (posted || GetTickCount() - lastBatteryLog > kBatteryLogMs) {
      lastBatteryLog = GetTickCount();
      if (gaugeBoard()) LogBatteryStateCsv();
    }
  }
  {
    std::lock_guard<std::mutex> guard(g_wordLock);
    g_legacy.close();
  }
  for (HANDLE event : {events.powerByte, events.usbSupply}) {
    if (event != nullptr) CloseHandle(event);
  }
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s-", name);
  return 0;
}

// The class of a value name "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" (hexadecimal digits in
// either case); false for anything else.
bool classFromText(const std::wstring& text, GUID& guid)
{
  constexpr size_t kLength = 38;
  if (text.size() != kLength || text.front() != L'{' || text.back() != L'}') return false;
  std::wstring digits;
  for (size_t i = 1; i + 1 < kLength; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash != (text[i] == L'-')) return false;
    if (dash) continue;
    const wchar_t c = text[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f') || (c >= L'A' && c <= L'F'))) return false;
    digits += text[i];
  }
  const auto hex = [&](size_t first, size_t count) {
    return static_cast<uint32_t>(std::stoul(digits.substr(first, count), nullptr, 16));
  };
  guid.Data1 = hex(0, 8);
  guid.Data2 = static_cast<WORD>(hex(8, 4));
  guid.Data3 = static_cast<WORD>(hex(12, 4));
  for (size_t i = 0; i < 8; ++i) guid.Data4[i] = static_cast<BYTE>(hex(16 + 2 * i, 2));
  return true;
}

// Registers the queue for every interface class the power manager lists, up to the table's
// 64; a value that is no class, or a class the system refuses, is logged and skipped. Without
// the key nothing is registered.
void RequestPMDeviceNotifications(HANDLE queue)
{
  const char* const name = __func__;
  HKEY power = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kPowerKey, 0, KEY_READ, &power) != ERROR_SUCCESS) return;
  HKEY interfaces = nullptr;
  const LONG opened = RegOpenKeyEx(power, kInterfacesSubKey, 0, KEY_READ, &interfaces);
  RegCloseKey(power);
  if (opened != ERROR_SUCCESS) return;
  for (DWORD index = 0; g_registrations.size() < kMaxRegistrations; ++index) {
    wchar_t valueName[kValueNameChars] = {};
    DWORD chars = kValueNameChars;
    DWORD type = 0;
    const LONG result = RegEnumValue(interfaces, index, valueName, &chars, nullptr, &type, nullptr, nullptr);
    if (result == ERROR_NO_MORE_ITEMS) break;
    if (result == ERROR_MORE_DATA) {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: RequestDeviceNotifications('%s') failed", name,
           "<name too long>");
      continue;
    }
    if (result != ERROR_SUCCESS) break;
    const std::string text = board_narrow(valueName);
    if (type != REG_SZ) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: invalid type for value '%s'", name, text.c_str());
      continue;
    }
    GUID deviceClass{};
    HANDLE registration = nullptr;
    if (classFromText(valueName, deviceClass)) registration = RequestDeviceNotifications(&deviceClass, queue, TRUE);
    if (registration == nullptr) {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: RequestDeviceNotifications('%s') failed", name, text.c_str());
      continue;
    }
    g_registrations.push_back(registration);
  }
  RegCloseKey(interfaces);
}

// Nothing reaches the queue once this returns.
void stopRegistrations()
{
  for (HANDLE registration : g_registrations) StopDeviceNotifications(registration);
  g_registrations.clear();
}

void closeSharedHandles()
{
  stopRegistrations();
  if (g_notifications != nullptr) CloseMsgQueue(g_notifications);
  g_notifications = nullptr;
  HANDLE terminate = g_terminate.exchange(nullptr);
  if (terminate != nullptr) CloseHandle(terminate);
}

// Undoes a start-up that could not finish.
bool cleanUp(const char* name)
{
  closeSharedHandles();
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s-", name);
  return false;
}

// Waits, with a bound, until every thread given has ended; closes the handles of those that
// did. The threads share the auto-reset terminate event, whose every set ends one of them, so
// it is set again for each one still running. False when one did not end.
bool endThreads(std::vector<HANDLE> running)
{
  while (!running.empty()) {
    SetEvent(g_terminate.load());
    const DWORD result =
        WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, kStopWaitMs);
    if (result >= WAIT_OBJECT_0 + running.size()) {
      BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: %d thread(s) did not end, result=%lu", "power_monitor_stop",
           static_cast<int>(running.size()), static_cast<unsigned long>(result));
      return false;
    }
    CloseHandle(running[result - WAIT_OBJECT_0]);
    running.erase(running.begin() + (result - WAIT_OBJECT_0));
  }
  return true;
}

// The calibration of user_ini.bin. A reading at 4.2 V out of range makes the pair worthless,
// so both take their defaults; a reading at 3.0 V out of range (or above the 4.2 V one) is
// replaced alone.
void takeCalibration()
{
  uint16_t high = user_ini_word(USER_INI_ADC_HIGH);
  uint16_t low = user_ini_word(USER_INI_ADC_LOW);
  if (high < kAdcHighMin || high > kAdcHighMax) {
    high = kDefaultAdcHigh;
    low = kDefaultAdcLow;
  }
  if (low < kAdcLowMin || low > high) low = kDefaultAdcLow;
  g_adcHigh = high;
  g_adcLow = low;
}

HANDLE startThread(LPTHREAD_START_ROUTINE routine, LPVOID parameter, int line, const char* threadName)
{
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, routine, parameter, 0, &threadId);
  if (thread == nullptr) return nullptr;
  SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
  ThrLedgerRegisterThread(".\\boardctl\\power_monitor", line, threadName, threadId);
  return thread;
}

}  // namespace

bool power_monitor_init(POWER_RESTORE_CALLBACK restore, DEVICE_CALLBACK)
{
  const char* const name = __func__;
  g_restore = restore;
  takeCalibration();
  {
    std::lock_guard<std::mutex> guard(g_wordLock);
    g_legacy.resetFilter();
    g_word = (power_ac_line_online() ? PWR_USB : 0) | PWR_USB_KNOWN;
    g_published = g_word;
  }
  g_wordExists = true;

  HANDLE terminate = CreateEvent(nullptr, FALSE, FALSE, kTerminateEvent);
  if (terminate == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: CreateEvent() failed %d for termination event", name,
         static_cast<int>(GetLastError()));
    return cleanUp(name);
  }
  if (GetLastError() == ERROR_ALREADY_EXISTS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: Signaling termination event %d", name,
         static_cast<int>(reinterpret_cast<uintptr_t>(terminate)));
    SetEvent(terminate);
    // The queue and the handles kept are the running monitor's, which its stop still needs.
    CloseHandle(terminate);
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s-", name);
    return false;
  }
  g_terminate = terminate;
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 0, kNotificationMessageSize, TRUE};
  g_notifications = CreateMsgQueue(nullptr, &options);
  if (g_notifications == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: CreateMsgQueue() failed %d", name, static_cast<int>(GetLastError()));
    return cleanUp(name);
  }
  g_monitorThread = startThread(&MonThreadProc, nullptr, 914, "boardctl:pwrmon");
  if (g_monitorThread == nullptr) return cleanUp(name);
  g_devParams = sDevThreadParams{terminate, &IsPowerMonitorSleeping};
  g_devThread = startThread(&DevThreadProc, &g_devParams, 918, "boardctl:dev");
  RequestPMDeviceNotifications(g_notifications);
  return true;
}

void power_monitor_stop()
{
  std::vector<HANDLE> running;
  for (HANDLE thread : {g_monitorThread, g_devThread}) {
    if (thread != nullptr) running.push_back(thread);
  }
  g_monitorThread = nullptr;
  g_devThread = nullptr;
  if (running.empty()) return;
  // The departures of devices are passed on to the device callback: none after the stop.
  stopRegistrations();
  // A thread still running keeps waiting on the shared handles, so they stay open for it.
  if (endThreads(std::move(running))) closeSharedHandles();
}

bool power_ac_line_online()
{
  SYSTEM_POWER_STATUS_EX status{};
  return GetSystemPowerStatusEx(&status, TRUE) && status.ACLineStatus == AC_LINE_ONLINE;
}

DWORD GetPowerStatusWord()
{
  if (!g_wordExists) return 0;
  std::lock_guard<std::mutex> guard(g_wordLock);
  return g_word;
}

POWER_RESTORE_CALLBACK power_monitor_restore_callback()
{
  return g_restore;
}

void SetPowerMonitorSleeping(bool sleeping)
{
  g_sleeping = sleeping;
}

bool IsPowerMonitorSleeping()
{
  return g_sleeping;
}

void ResetLegacyBatteryFilter()
{
  std::lock_guard<std::mutex> guard(g_wordLock);
  g_legacy.resetFilter();
}

uint16_t power_monitor_adc_high()
{
  return g_adcHigh;
}

uint16_t power_monitor_adc_low()
{
  return g_adcLow;
}
