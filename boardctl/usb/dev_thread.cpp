// The device thread "boardctl:dev": store arrivals and departures from its notification
// queue, the external card's detect pin every 100 ms and the USB-disk poll about once a
// second, each change confirmed by consecutive readings before it is reported.
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/usb/cPresenceFilter.h"
#include "boardctl/usb/disk_stores.h"
#include "boardctl/usb/usb.h"
#include "platform/storemgr/storemgr.h"
#include "platform/wince/devnotify.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/msgqueue.h"
#include "platform/wince/waits.h"

#include <cstddef>
#include <cstring>
#include <vector>

namespace {

constexpr DWORD kQueueMessageMax = 552;
constexpr DWORD kPollMs = 100;
constexpr int kCardAgreement = 3;
constexpr int kUsbAgreement = 2;
// The count advances once per timed-out wait, so ten passes of 100 ms put the USB reads about a
// second apart. With two agreeing readings needed, a plugged disk is reported roughly one to two
// seconds after it appears.
constexpr unsigned kPassesPerUsbPoll = 10;

// One state of the thread: the card pin and the USB poll with their filters.
class cDevicePoller {
public:
  void pollCard()
  {
    DWORD level = 0;
    if (!GpioReadPinEx(gpio_handle(), board_pin(eBoardPinDeviceLevel, stm32HardwareKind()), &level)) {
      if (!m_cardReadFailed) {
        BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: cannot read SSP1_CARD_DET, error=%lu", "DevThreadProc",
             static_cast<unsigned long>(GetLastError()));
      }
      // Latched so that a pin that stays unreadable is logged once and not on every pass; the next
      // good read re-arms it. A failed read feeds nothing to the filter, so the reported state
      // stands.
      m_cardReadFailed = true;
      return;
    }
    m_cardReadFailed = false;
    // The pin reads 0 while a card is in.
    switch (m_card.feed(level == 0)) {
      case cPresenceFilter::eBaseline:
        // The first good reading goes out even when the slot is empty, under its own name, so
        // dev_callback posts DEVICE_CODE_SD_FIRST and not a slot change.
        dev_callback(m_card.reported(), DEV_NAME_CARD_BASELINE);
        break;
      case cPresenceFilter::eChanged:
        dev_callback(m_card.reported(), DEV_NAME_CARD_DET);
        break;
      case cPresenceFilter::eNothing:
        break;
    }
  }

  void pollUsb(bool sleeping)
  {
    if (sleeping) {
      // Restarting the count along with the baseline puts the first read a full ten passes after
      // waking. What that read finds is the new baseline, so a disk plugged or pulled during sleep
      // is not reported.
      m_passes = 0;
      m_usb.rebaseline();
      return;
    }
    if (++m_passes % kPassesPerUsbPoll != 0) return;
    // The baseline outcome is dropped here, unlike the card's: a disk already in at the start is
    // not posted by the poll.
    if (m_usb.feed(disk_has_profile(DISK_PROFILE_USB_HD)) == cPresenceFilter::eChanged) {
      dev_callback(m_usb.reported(), DEV_NAME_USBHD_POLL);
    }
  }

private:
  cPresenceFilter m_card{kCardAgreement};
  cPresenceFilter m_usb{kUsbAgreement};
  bool m_cardReadFailed = false;
  unsigned m_passes = 0;
};

void readStoreNotification(HANDLE queue)
{
  std::vector<BYTE> message(kQueueMessageMax + sizeof(WCHAR), 0);
  DWORD bytes = 0;
  DWORD flags = 0;
  if (!ReadMsgQueue(queue, message.data(), kQueueMessageMax, &bytes, 0, &flags)) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_CORE, "%s: ReadMsgQueue error %d", "DevThreadProc",
         static_cast<int>(GetLastError()));
    return;
  }
  // A message shorter than the fixed fields has no usable detail or name.
  if (bytes < offsetof(DEVDETAIL, szName)) return;
  DEVDETAIL detail{};
  std::memcpy(&detail, message.data(), offsetof(DEVDETAIL, szName));
  // The buffer has a spare terminator after the largest message, so the name ends in it.
  const auto* name = reinterpret_cast<const wchar_t*>(message.data() + offsetof(DEVDETAIL, szName));
  dev_callback(detail.fAttached, name);
}

}  // namespace

DWORD DevThreadProc(LPVOID parameter)
{
  const auto* params = static_cast<const sDevThreadParams*>(parameter);
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_NOPRECOMMIT, 0, kQueueMessageMax, TRUE};
  HANDLE queue = CreateMsgQueue(nullptr, &options);
  HANDLE registration = queue != nullptr ? RequestDeviceNotifications(&STORE_MOUNT_GUID, queue, TRUE) : nullptr;
  cDevicePoller poller;
  // The lowest signalled index wins, so waiting notifications are drained before termination is
  // seen.
  const HANDLE waits[] = {queue, params != nullptr ? params->terminateEvent : nullptr};
  for (;;) {
    const DWORD result = WaitForMultipleObjects(2, waits, FALSE, kPollMs);
    if (result == WAIT_OBJECT_0) {
      readStoreNotification(queue);
    } else if (result == WAIT_OBJECT_0 + 1) {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: termination event signaled", __func__);
      break;
    } else if (result == WAIT_TIMEOUT) {
      // Polling runs only when 100 ms pass with neither handle signalled; each notification
      // restarts that wait, so the poll intervals are minimums.
      poller.pollCard();
      poller.pollUsb(params != nullptr && params->isSleeping != nullptr && params->isSleeping());
    } else {
      BLOG(LOG_LEVEL_DEBUG, LOG_PREFIX_CORE, "%s: WaitForMultipleObjects returned %d (error %d)", __func__,
           static_cast<int>(result), static_cast<int>(GetLastError()));
      break;
    }
  }
  // Notifications are stopped while the queue they are written to is still open.
  if (registration != nullptr) StopDeviceNotifications(registration);
  if (queue != nullptr) CloseMsgQueue(queue);
  return 0;
}
