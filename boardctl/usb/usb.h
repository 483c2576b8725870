// USB host supply, the USB modem, the disk queries and the detection of arriving and leaving
// disks and of the SD card slot. The exports (usb_host, usbmodem_*, user_Get*Disk,
// user_exsdinfo, user_usbinfo) are declared in boardctl.h; these are the calls the frame and
// the power monitor make into this part.
#pragma once

#include "platform/wince/wintypes.h"

// Device-notification names the device thread hands to dev_callback besides store names.
constexpr const wchar_t* DEV_NAME_CARD_BASELINE = L"BOARDCTL_SSP1_CARD_BASELINE";
constexpr const wchar_t* DEV_NAME_CARD_DET = L"BOARDCTL_SSP1_CARD_DET";
constexpr const wchar_t* DEV_NAME_USBHD_POLL = L"BOARDCTL_USBHD_POLL";

// Device codes posted as MESSAGE_DEVICE (wParam 1 present or arriving, 0 otherwise).
constexpr DWORD DEVICE_CODE_SD_SLOT = 2;
constexpr DWORD DEVICE_CODE_SD_FIRST = 0x40000002u;
constexpr DWORD DEVICE_CODE_USB_DISK = 3;
constexpr DWORD DEVICE_CODE_USB_CD = 4;

// The device callback given to power_monitor_init: posts MESSAGE_DEVICE for the card slot,
// the USB-disk poll and USB optical drives, and remembers which store is which.
void dev_callback(BOOL present, const wchar_t* name);

// What the device thread needs of the power monitor that starts it. The monitor keeps the
// record alive for the thread's life (it ends with the process or the terminate event).
struct sDevThreadParams {
  HANDLE terminateEvent;   // the monitor's "SOFTWARE/PMTestPrograms/PMMON/Terminate"
  bool (*isSleeping)();    // true while power_sleep runs; null: never sleeping
};

// The device thread "boardctl:dev" (parameter: sDevThreadParams*): store notifications, the
// card-detect pin every 100 ms and the USB-disk poll about once a second.
DWORD DevThreadProc(LPVOID parameter);

// Reads one message of the power-interface queue (the monitor calls it when the queue is
// signalled), logs it and passes a leaving device on to dev_callback.
void ProcessDeviceNotification(HANDLE queue);

// The named event the USB-host thread follows.
constexpr const wchar_t* USB_HOST_EVENT_NAME = L"EVENT_USB_HOST";

// The USB-host thread of hardware kind 230 ("boardctl:usbhost202"): follows the named event
// "EVENT_USB_HOST" (data 1 on, 0 off, 2 end) until the deinit flag is set.
DWORD UsbThreadProc(LPVOID parameter);

// Whether a disk store with the storage profile (such as "SDMemoryInternal") exists now; the
// sleep code waits for the internal card with it.
bool disk_profile_present(const char* profile);
