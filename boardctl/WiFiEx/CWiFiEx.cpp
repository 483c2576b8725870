// The manager's life, its card lookup, the module's pins and the power-off.
#include "boardctl/WiFiEx/CWiFiEx.h"

#include "boardctl/WiFiEx/esp_io.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/CLoggerQueue.h"
#include "boardctl/power_monitor/radio_power.h"
#include "boardctl/stm32/stm32.h"
#include "platform/clock/clock.h"
#include "platform/storemgr/storemgr.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"
#include "platform/wzc/wzcapi.h"

#include <utility>

namespace {

constexpr const wchar_t* kEspCardName = L"ESP8266 DEVICE 1";
// Polling once a second against the limit below gives 240 looks, or four minutes, before PowerOff
// goes on regardless.
constexpr DWORD kFlashPollMs = 1000;
constexpr DWORD kFlashWaitLimitMs = 240000;
constexpr DWORD kShutdownSettleMs = 3000;
// The driver is given 10 s to leave after a power-off, looked for every 100 ms: it is usually
// gone within a few, and a check of the module at start-up waits for it.
constexpr DWORD kCardGoneTries = 100;
constexpr DWORD kCardGonePollMs = 100;
constexpr DWORD kWiFiThreadJoinMs = 1000;
constexpr DWORD kWzcThreadJoinMs = 5000;
constexpr DWORD kWpsThreadJoinMs = 1000;

// Waits for a thread with the bound the manager grants it, then, so that nothing outlives
// the object, for as long as it takes.
void joinThread(HANDLE& thread, DWORD boundMs, const char* what)
{
  // The bound only decides when the warning is logged; the function returns once the thread has
  // ended. The handle is cleared through the reference, so a second call does nothing and
  // startThreads can create the thread anew.
  if (thread == nullptr) return;
  if (WaitForSingleObject(thread, boundMs) == WAIT_TIMEOUT) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: %s still runs after %lu ms, waiting", "CWiFiEx", what,
         static_cast<unsigned long>(boundMs));
    WaitForSingleObject(thread, INFINITE);
  }
  CloseHandle(thread);
  thread = nullptr;
}

// The module's card enable, reset and supply pins on this board, made outputs.
struct sEspPins {
  DWORD enable;
  DWORD reset;
  DWORD power;
};

// Looks the pin numbers up for the hardware kind on each call and sets the direction of all three,
// so callers may drive them at once.
sEspPins espPinsAsOutputs(HANDLE gpio)
{
  const int kind = stm32HardwareKind();
  const sEspPins pins{board_pin(eBoardPinEspCardEnable, kind), board_pin(eBoardPinEspReset, kind),
                      board_pin(eBoardPinRadioPower, kind)};
  for (DWORD pin : {pins.enable, pins.reset, pins.power}) GpioMakeOutput(gpio, pin);
  return pins;
}

}  // namespace

CWiFiEx::CWiFiEx(WIFI_CALLBACK callback) : CWiFiItem(callback), m_scanBuffer(ESP_SCANLIST_BYTES)
{
  // Inside the constructor this runs CWiFiEx's own PowerOff, never an override of a derived class.
  // It comes before the WZC thread exists, and it can block while a flash is active or the driver
  // is still present.
  PowerOff();
  // Manual reset and not set at first: once the destructor sets it, it stays set, so a wait that
  // begins late still returns at once.
  m_hWzcStop = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  DWORD threadId = 0;
  m_htWZC = CreateThread(nullptr, 0, &CWiFiEx::UpdateStatusThread, this, 0, &threadId);
  if (m_htWZC != nullptr) ThrLedgerRegisterThread(".\\boardctl\\WiFiEx", 183, "boardctl:htWZC", threadId);
}

CWiFiEx::~CWiFiEx()
{
  // Ends the Wi-Fi and address threads and the timer while all members are still alive. The WZC
  // and WPS threads are not touched by it and are joined below.
  PowerOff();
  // Set before either event is signalled, so that a thread woken by its event already finds the
  // flag.
  m_bEnding = true;
  if (m_hWzcStop != nullptr) SetEvent(m_hWzcStop);
  joinThread(m_htWZC, kWzcThreadJoinMs, "WZC event thread");
  if (m_hWzcStop != nullptr) CloseHandle(m_hWzcStop);
  HANDLE wpsThread = nullptr;
  HANDLE wpsEvent = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_wpsLock);
    // Swapping with null under the lock moves ownership of both handles here; whoever takes the
    // lock later finds none.
    std::swap(wpsThread, m_htWPS);
    std::swap(wpsEvent, m_hWPSEvent);
  }
  // The WPS thread's first step takes the WPS lock: it is joined without holding it, and the
  // event it may have read stays open until it has ended.
  if (wpsThread != nullptr) {
    SetEvent(wpsEvent);
    joinThread(wpsThread, kWpsThreadJoinMs, "WPS thread");
  }
  if (wpsEvent != nullptr) CloseHandle(wpsEvent);
  if (m_hEventIP != nullptr) CloseHandle(m_hEventIP);
  std::lock_guard<std::mutex> guard(m_itemLock);
  m_scanList.clear();
  m_preferred.clear();
}

int CWiFiEx::cardKind()
{
  std::lock_guard<std::mutex> guard(m_cardLock);
  return m_cardKind;
}

std::wstring CWiFiEx::cardName()
{
  std::lock_guard<std::mutex> guard(m_cardLock);
  return m_cardName;
}

bool CWiFiEx::isWzc()
{
  std::lock_guard<std::mutex> guard(m_cardLock);
  // The name has to be tested too: m_cardKind starts at 0, which equals WIFI_CARD_WZC_SDIO86861,
  // and it keeps its last value when a lookup finds nothing.
  return !m_cardName.empty() && m_cardKind != WIFI_CARD_ESP8266;
}

std::vector<WifiNetConfig> CWiFiEx::preferredList()
{
  std::lock_guard<std::mutex> guard(m_itemLock);
  return m_preferred;
}

// Asks Wireless Zero Configuration first and takes its first interface; only with no interface
// there does it look for the ESP2: driver. Name and kind change together under the card lock, and
// the lock is not held during the system calls. A failed enumeration counts as no card and skips
// the ESP2: search.
bool CWiFiEx::GetFirstWirelessNetworkCard()
{
  static const char* const kName = "CWiFiEx::GetFirstWirelessNetworkCard";
  // The name changes once the lookup has decided, never cleared first: other threads ask for
  // the card at any time, and a name missing meanwhile made a join or a WPS start do nothing.
  auto noCard = [this] {
    std::lock_guard<std::mutex> guard(m_cardLock);
    // Only the name is cleared. The kind stays as it was, so a reader who needs to know whether a
    // card is present must look at the name.
    m_cardName.clear();
    return false;
  };
  std::vector<std::wstring> interfaces;
  const DWORD status = WZCEnumInterfaces(nullptr, &interfaces);
  if (status != ERROR_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: WZCEnumInterfaces() error 0x%08X", kName, static_cast<unsigned>(status));
    return noCard();
  }
  if (!interfaces.empty()) {
    const std::wstring& name = interfaces.front();
    {
      std::lock_guard<std::mutex> guard(m_cardLock);
      m_cardName = name;
      m_cardKind = name == L"SDIO86861" ? WIFI_CARD_WZC_SDIO86861 : WIFI_CARD_WZC_OTHER;
    }
    std::string shown(name.begin(), name.end());
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: wireless card found: %s", kName, shown.c_str());
    return true;
  }
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: ESP8266 SDIO probe\r\n", kName);
  DEVMGR_DEVICE_INFORMATION info{};
  // The structure's size must be filled in before the call, as the search function checks it.
  info.dwSize = sizeof info;
  HANDLE search = FindFirstDevice(DeviceSearchByLegacyName, L"ESP2:", &info);
  if (search == INVALID_HANDLE_VALUE) return noCard();
  // The search only shows that the device is registered, so its handle is closed at once. Whether
  // the driver can be opened is tested by ProbeEsp8266DriverLoaded.
  FindClose(search);
  std::lock_guard<std::mutex> guard(m_cardLock);
  m_cardName = kEspCardName;
  m_cardKind = WIFI_CARD_ESP8266;
  return true;
}

// Brings the module up by a fixed pin sequence, with sleeps of 100, 100, 1000, 400 and 50 ms, so
// it blocks for at least 1650 ms. Card enable works inverted: low enables the card, high disables
// it. It does not check that the module answers; waitDriver does that afterwards.
void CWiFiEx::SetHardware()
{
  static const char* const kName = "CWiFiEx::SetHardware";
  HANDLE gpio = gpio_handle();
  const sEspPins pins = espPinsAsOutputs(gpio);
  const DWORD enable = pins.enable, reset = pins.reset, power = pins.power;
  // Reset goes low before the supply comes on, so the module is held in reset as it gets power.
  GpioClearPin(gpio, reset);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ClearGPIOPin = %d reset low", kName, static_cast<int>(reset));
  Sleep(100);
  GpioSetPin(gpio, power);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: SetGPIOPin = %d power on", kName, static_cast<int>(power));
  Sleep(100);
  GpioClearPin(gpio, enable);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ClearGPIOPin = %d enable card", kName, static_cast<int>(enable));
  Sleep(1000);
  // The card is disabled while reset is released and enabled again 50 ms later, so the last edge
  // on this pin comes with the module out of reset.
  GpioSetPin(gpio, enable);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: SetGPIOPin = %d disable card", kName, static_cast<int>(enable));
  Sleep(400);
  GpioSetPin(gpio, reset);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: SetGPIOPin = %d  reset high", kName, static_cast<int>(reset));
  Sleep(50);
  GpioClearPin(gpio, enable);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: ClearGPIOPin = %d  enable card", kName, static_cast<int>(enable));
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: Resume the WiFi", kName);
}

void CWiFiEx::ResetHardware()
{
  static const char* const kName = "CWiFiEx::ResetHardware";
  // No pin is touched during a flash. This also holds when PowerOff has given up waiting: the
  // module then keeps its supply, although the status still changes to off.
  if (esp_flash_active()) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: Flash active, skip ResetHardware", kName);
    return;
  }
  HANDLE gpio = gpio_handle();
  const sEspPins pins = espPinsAsOutputs(gpio);
  const DWORD enable = pins.enable, reset = pins.reset, power = pins.power;
  GpioSetPin(gpio, enable);
  GpioClearPin(gpio, reset);
  // The supply pin is shared with Bluetooth, so dropping it would cut that off too. Wi-Fi is then
  // kept down by reset and card enable alone.
  if (IsBtPowerRequested320()) {
    BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: keep shared WiFi/BT power pin high while Bluetooth is active", kName);
  } else {
    GpioClearPin(gpio, power);
  }
  // Only a module that was running needs its supply to settle before the library goes.
  if (g_bDeinit && GetStatus() != _WIFI_POWER_OFF) Sleep(kShutdownSettleMs);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: Suspend the WiFi", kName);
}

// May be called in any state, also when already off. The lock is recursive because PowerOnRuntime
// calls this on its failure paths while holding it.
void CWiFiEx::PowerOff()
{
  static const char* const kName = "CWiFiEx::PowerOff";
  std::lock_guard<std::recursive_mutex> power(m_powerLock);
  if (esp_flash_active()) {
    BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_ESP8266, "%s: Flash active, wait", kName);
    DWORD waited = 0;
    for (;;) {
      Sleep(kFlashPollMs);
      waited += kFlashPollMs;
      if (!esp_flash_active()) {
        BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: Flash completed", kName);
        break;
      }
      if (waited >= kFlashWaitLimitMs) {
        BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "%s: flash active wait timeout %lu ms", kName,
             static_cast<unsigned long>(waited));
        break;
      }
    }
  }
  GetLogger()->NotifyWiFiDriverLoaded(false);
  m_firmwareVersion = 0;
  m_bConnectPending = false;
  m_bApConnectedNotified = false;
  m_bScanAllowed = true;
  m_bStop = true;
  KillTimer();
  // Both threads are gone before the pins drop, so neither is in the middle of a driver call when
  // the module loses its supply.
  endThreads();
  ResetHardware();
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_ESP8266, "%s: change status to _WIFI_POWER_OFF", kName);
  // Must follow ResetHardware, which reads the old status to decide whether the supply needs its 3
  // s to settle.
  setStatus(_WIFI_POWER_OFF);
  // The driver leaves a moment after the pins drop; wait only while it is still there.
  for (DWORD i = 0; i < kCardGoneTries && GetFirstWirelessNetworkCard(); ++i) Sleep(kCardGonePollMs);
}

// Creates only what is not there yet. On false some of the threads may be running, so the caller
// has to call PowerOff, which ends them.
bool CWiFiEx::startThreads()
{
  static const char* const kName = "CWiFiEx::PowerOnRuntime";
  if (m_hEventIP == nullptr) {
    // Auto reset and set from the start, so the first wait on it returns at once. The event is
    // kept across power cycles and closed only in the destructor.
    m_hEventIP = CreateEvent(nullptr, FALSE, TRUE, nullptr);
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: CreateEvent hEventIP = %x", kName,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_hEventIP)));
  }
  // Both flags are still set from the last PowerOff and must be cleared before the threads are
  // created, or a new thread could take them as its order to end.
  m_bStop = false;
  m_bIpStop = false;
  DWORD threadId = 0;
  if (m_htWiFi == nullptr) {
    m_htWiFi = CreateThread(nullptr, 0, &CWiFiEx::WiFiThread, this, 0, &threadId);
    if (m_htWiFi != nullptr) ThrLedgerRegisterThread(".\\boardctl\\WiFiEx", 647, "boardctl:htWiFi", threadId);
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: CreateThread m_htWiFi = %x", kName,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_htWiFi)));
  }
  if (m_htIP == nullptr) {
    m_htIP = CreateThread(nullptr, 0, &CWiFiEx::IPNotificationThread, this, 0, &threadId);
    if (m_htIP != nullptr) ThrLedgerRegisterThread(".\\boardctl\\WiFiEx", 658, "boardctl:ipnotify", threadId);
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: CreateThread m_htIP = %x", kName,
         static_cast<unsigned>(reinterpret_cast<uintptr_t>(m_htIP)));
  }
  return m_hEventIP != nullptr && m_htWiFi != nullptr && m_htIP != nullptr;
}

// Waits without limit for both threads, so it must not be called from either of them: the thread
// would wait for itself.
void CWiFiEx::endThreads()
{
  if (m_htIP != nullptr) {
    // The flag goes first, then the event, so that the woken thread finds it set.
    m_bIpStop = true;
    SetEvent(m_hEventIP);
    WaitForSingleObject(m_htIP, INFINITE);
    CloseHandle(m_htIP);
    m_htIP = nullptr;
  }
  if (m_htWiFi != nullptr) {
    {
      std::lock_guard<std::mutex> guard(m_itemLock);
      m_bDriverSeen = false;
      m_bStop = true;
    }
    wakeQueue();
    joinThread(m_htWiFi, kWiFiThreadJoinMs, "Wi-Fi thread");
    // The thread may have armed the timer again while it finished its last message.
    KillTimer();
  }
}
