/*
 * Runs a thread that takes messages from g_queue one at a time and turns them into calls of the
 * application's callback. Driver events are just posted here, so the application's code does not
 * run on the threads that report them. Each message is dispatched under hUserMutex, which keeps
 * callbacks out while another thread holds it. clb_start creates the shared handles before the
 * thread that uses them; clb_stop raises g_bDeinit and then posts a message to wake the thread.
 */
#include "boardctl/clb/ClbThread.h"

#include "boardctl/clb/CMessageQueue.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/mutexes.h"
#include "platform/wince/systime.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

namespace {

constexpr const char* kThread = "ClbThreadProc";
// The longest time clb_stop waits for the thread to end.
constexpr DWORD kQuitWaitMs = 200;

// Battery readings outside this window (exclusive) are not yet real and are not reported.
constexpr unsigned kMinMillivolts = 2500;
constexpr unsigned kMaxMillivolts = 5000;

HANDLE g_hClbThread = nullptr;

const char* onOff(DWORD word, DWORD bit)
{
  return (word & bit) != 0 ? "ON" : "OFF";
}

// The status word holds millivolts in its upper 16 bits, twice the percentage in the next byte and
// flags in the lowest byte. For example, 0x0F3CC818 means 0x0F3C = 3900 mV, 0xC8 / 2 = 100 %,
// charging and USB on. The callback receives the word undivided.
void dispatchPower(const sQueuedMessage& message, USER_CLB callback)
{
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s: MESSAGE_PWR wParam = %.8X, lParam = %.8X", kThread, message.wParam,
       message.lParam);
  const DWORD word = message.wParam;
  const unsigned millivolts = word >> 16;
  // Both limits are themselves refused: 2500 is dropped and 2501 is reported.
  if (!(millivolts > kMinMillivolts && millivolts < kMaxMillivolts) || callback == nullptr) return;
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "  *** battery voltage = %d mV", static_cast<int>(millivolts));
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "  *** battery procent = %d %%", static_cast<int>(((word >> 8) & 0xFF) >> 1));
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "  *** charge %s", onOff(word, 0x10));
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "  *** external charger %s", onOff(word, 0x04));
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "  *** usb %s", onOff(word, 0x08));
  if (word & 0x02) BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "  *** battery low");
  if (word & 0x01) BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "  *** battery critical");
  BLOG(LOG_LEVEL_VERBOSE, LOG_PREFIX_CORE, "%s: user_clb(_OPERATION_PWR, %.8X)", kThread, word);
  callback(_OPERATION_PWR, static_cast<int>(word));
}

void dispatchStm32(const sQueuedMessage& message, USER_CLB callback, HANDLE powerByteEvent)
{
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: MESSAGE_STM32 wParam = %X, lParam = %.8X", kThread, message.wParam,
       message.lParam);
  switch (message.wParam) {
    case STM32_KEY:
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: user_clb(_OPERATION_KBD, %.8X)", kThread, message.lParam);
      if (callback != nullptr) callback(_OPERATION_KBD, static_cast<int>(message.lParam));
      return;
    case STM32_TIME: {
      // The message just announces the time; the value comes from the stored record, and the clock
      // is set even without a callback.
      const SYSTEMTIME time = stm32TimeRecord();
      SetLocalTime(&time);
      return;
    }
    case STM32_ALARM:
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: user_clb(_OPERATION_ALARM, 0)", kThread);
      if (callback != nullptr) callback(_OPERATION_ALARM, 0);
      return;
    case STM32_POWER_STATUS:
      if (callback == nullptr) return;
      // Stored before the event is set, so a thread woken by the event finds the new value.
      g_stm32PowerByte = static_cast<uint16_t>(message.lParam);
      if (powerByteEvent != nullptr) SetEvent(powerByteEvent);
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s user_clb(_OPERATION_PWR, %.8X)", kThread, message.lParam);
      return;
    default:
      return;
  }
}

struct sWifiReport {
  int data;
  const char* name;
};

// What a Wi-Fi report gives the application; data 0 for nothing.
sWifiReport wifiReport(DWORD bConnect, DWORD dwParam)
{
  // The exact pairs must be tested before the general bConnect == 0 line: (0, 3) means scanned,
  // while (0, 5) falls through to no connection. Code 6 is reached just with a non-zero bConnect,
  // and pairs such as (1, 4) give nothing to report.
  if (bConnect == 0 && dwParam == 3) return {_DATA_WIFI_SCANNED, "_DATA_WIFI_SCANNED"};
  if (bConnect == 1 && dwParam == 5) return {_DATA_WIFI_CONNECTED, "_DATA_WIFI_CONNECTED"};
  if (bConnect == 1 && dwParam == 7) return {_DATA_AP_CONNECTED, "_DATA_AP_CONNECTED"};
  if (bConnect == 0) return {_DATA_WIFI_NOCONNECT, "_DATA_WIFI_NOCONNECT"};
  if (dwParam == 6) return {_WIFI_WPS_ENABLE, "_WIFI_WPS_ENABLE"};
  return {0, nullptr};
}

void dispatchWifi(const sQueuedMessage& message, USER_CLB callback)
{
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "MESSAGE_WIFI wParam = %X, lParam = %.8X\r\n", message.wParam,
       message.lParam);
  if (callback == nullptr) return;
  const sWifiReport report = wifiReport(message.wParam, message.lParam);
  if (report.data == 0) return;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: user_clb(_OPERATION_WIFI, %s)", kThread, report.name);
  callback(_OPERATION_WIFI, report.data);
}

void dispatchDevice(const sQueuedMessage& message, USER_CLB callback)
{
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "MESSAGE_DEVICE wParam = %X, lParam = %.8X\r\n", message.wParam,
       message.lParam);
  // The top bit marks an arrival: device code 3 is reported as 0x80000003 when it arrives and as 3
  // when it leaves. As an int, an arrival is therefore negative.
  const DWORD data = message.lParam | (message.wParam != 0 ? 0x80000000u : 0);
  if (callback == nullptr) return;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: user_clb(_OPERATION_DEVICE, %.8X)", kThread, data);
  callback(_OPERATION_DEVICE, static_cast<int>(data));
}

void dispatchJack(const sQueuedMessage& message, USER_CLB callback)
{
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "MESSAGE_JACK wParam = %X, lParam = %.8X\r\n", message.wParam,
       message.lParam);
  if (callback == nullptr) return;
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: user_clb(_OPERATION_JACK, %.8X)", kThread, message.lParam);
  callback(_OPERATION_JACK, static_cast<int>(message.lParam));
}

void dispatch(const sQueuedMessage& message, HANDLE powerByteEvent)
{
  // Read once, so the null check and the call use the same pointer even if clb_stop clears the
  // shared one in between.
  const USER_CLB callback = g_userClb;
  switch (message.id) {
    case MESSAGE_PWR: return dispatchPower(message, callback);
    case MESSAGE_STM32: return dispatchStm32(message, callback, powerByteEvent);
    case MESSAGE_WIFI: return dispatchWifi(message, callback);
    case MESSAGE_DEVICE: return dispatchDevice(message, callback);
    case MESSAGE_JACK: return dispatchJack(message, callback);
    default: return;  // the quit message, the empty message and unknown ids
  }
}

}  // namespace

DWORD ClbThreadProc(LPVOID)
{
  HANDLE powerByteEvent = CreateEvent(nullptr, FALSE, FALSE, kPowerByteEventName);
  HANDLE sleepExit = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Published so that another thread can end the sleep wait below; it is withdrawn before the
  // handle is closed.
  hSleepExitEvent = sleepExit;
  while (!g_bDeinit) {
    // While the thread waits here, new messages stay in the queue and are delivered in order after
    // waking.
    if (g_bSleep) {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: wait hSleepExitEvent", kThread);
      WaitForSingleObject(sleepExit, INFINITE);
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: hSleepExitEvent receive", kThread);
    }
    BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: g_queue.get_message()", kThread);
    const sQueuedMessage message = g_queue.get_message();
    // The local copy makes the release act on the same handle as the wait, even if clb_stop has
    // reset the shared one.
    HANDLE mutex = hUserMutex;
    WaitForSingleObject(mutex, INFINITE);
    dispatch(message, powerByteEvent);
    ReleaseMutex(mutex);
  }
  hSleepExitEvent = nullptr;
  if (sleepExit != nullptr) CloseHandle(sleepExit);
  if (powerByteEvent != nullptr) CloseHandle(powerByteEvent);
  return 0;
}

bool clb_start(USER_CLB callback)
{
  g_userClb = callback;
  // Cleared before the thread starts, otherwise a restart after clb_stop would leave the loop at
  // once.
  g_bDeinit = false;
  hUserMutex = CreateMutex(nullptr, FALSE, nullptr);
  hSTM32RcvEvent = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  if (hUserMutex == nullptr || hSTM32RcvEvent == nullptr) return false;
  DWORD threadId = 0;
  g_hClbThread = CreateThread(nullptr, 0, &ClbThreadProc, nullptr, 0, &threadId);
  if (g_hClbThread == nullptr) return false;
  ThrLedgerRegisterThread(".\\boardctl\\boardctl", 626, "boardctl:ht_clb", threadId);
  return true;
}

void clb_stop()
{
  // Must come before the quit message: a thread that took the message while the flag was still
  // false would go back to waiting.
  g_bDeinit = true;
  if (g_hClbThread != nullptr) {
    g_queue.put_message(MESSAGE_QUIT, 0, 0);
    WaitForSingleObject(g_hClbThread, kQuitWaitMs);
    CloseHandle(g_hClbThread);
    g_hClbThread = nullptr;
    g_userClb = nullptr;
  }
  for (std::atomic<HANDLE>* handle : {&hSTM32RcvEvent, &hUserMutex}) {
    // Swapping in null before closing lets OnStm32Event see that the event is gone, and a second
    // clb_stop finds nothing to close.
    HANDLE closing = handle->exchange(nullptr);
    if (closing != nullptr) CloseHandle(closing);
  }
}

void OnStm32Event(DWORD code, DWORD data)
{
  // The event is null before clb_start and after clb_stop; the message is queued either way.
  HANDLE received = hSTM32RcvEvent;
  if (received != nullptr) SetEvent(received);
  g_queue.put_message(MESSAGE_STM32, code, data);
}

// Passes the raw codes on; wifiReport gives them their meaning later, on the callback thread.
void wifi_callback(int bConnect, int dwParam)
{
  BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_ESP8266, "%s: bConnect = %d, dwParam = %d", "wifi_callback", bConnect, dwParam);
  g_queue.put_message(MESSAGE_WIFI, static_cast<DWORD>(bConnect), static_cast<DWORD>(dwParam));
}
