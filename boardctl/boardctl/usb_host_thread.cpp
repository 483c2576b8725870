/*
 * Runs the USB-host event thread and ends it through the named event it waits on. The thread's
 * handle is the shared state: start fills it, and stop does nothing without it and clears it
 * afterwards.
 */
#include "boardctl/boardctl/usb_host_thread.h"

#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/usb/usb.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

namespace {

constexpr DWORD kShutdownData = 2;
constexpr DWORD kShutdownWaitMs = 1000;

HANDLE g_hUsbThread = nullptr;

// Sets the thread's event with the shutdown data.
void signalShutdown()
{
  // Opening by name reaches the thread's own event if it exists; this handle serves just to signal
  // it and is closed again.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, USB_HOST_EVENT_NAME);
  if (event == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: CreateEvent(EVENT_USB_HOST) for shutdown failed, error=%lu",
         "user_deinit", static_cast<unsigned long>(GetLastError()));
    return;
  }
  // The data is set before the event, so the woken thread finds 2 and not an older value.
  SetEventData(event, kShutdownData);
  SetEvent(event);
  CloseHandle(event);
}

}  // namespace

bool usb_host_thread_start()
{
  DWORD threadId = 0;
  g_hUsbThread = CreateThread(nullptr, 0, &UsbThreadProc, nullptr, 0, &threadId);
  if (g_hUsbThread == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: CreateThread(UsbThreadProc) failed, error=%lu", "user_init",
         static_cast<unsigned long>(GetLastError()));
    return false;
  }
  ThrLedgerRegisterThread(".\\boardctl\\boardctl", 714, "boardctl:usbhost202", threadId);
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_CORE, "%s: KVRA-202 USB host event thread created, tid=%lu", "user_init",
       static_cast<unsigned long>(threadId));
  return true;
}

void usb_host_thread_stop()
{
  if (g_hUsbThread == nullptr) return;
  signalShutdown();
  const DWORD result = WaitForSingleObject(g_hUsbThread, kShutdownWaitMs);
  // A thread still running after 1000 ms is logged as an error, and its handle is given up all the
  // same.
  BLOG(result == WAIT_TIMEOUT ? LOG_LEVEL_ERROR : LOG_LEVEL_INFO, LOG_PREFIX_CORE,
       "%s: UsbThreadProc shutdown result=%lu", "user_deinit", static_cast<unsigned long>(result));
  CloseHandle(g_hUsbThread);
  g_hUsbThread = nullptr;
}
