// Device notifications: a message queue registered for a device class receives one DEVDETAIL
// message whenever a device of that class arrives or leaves. The board simulator announces
// the devices (disks, power interfaces); registrations may also ask for the devices already
// there.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <string>

// One notification message: the name follows the record (cbName bytes of WCHAR, then a
// terminating 0), so a message is offsetof(DEVDETAIL, szName) + cbName + sizeof(WCHAR) bytes.
struct DEVDETAIL {
  GUID guidDevClass;
  DWORD dwReserved;
  BOOL fAttached;
  int cbName;
  WCHAR szName[1];
};

// Registers the queue (a reader handle of CreateMsgQueue) for arrivals and departures of the
// class; with all set, the devices of the class already attached are posted at once. Returns
// the registration, or null with ERROR_INVALID_PARAMETER (no class), ERROR_INVALID_HANDLE
// (no queue) or the error a test armed. A message that does not fit the queue is dropped, as the system drops it.
HANDLE RequestDeviceNotifications(const GUID* deviceClass, HANDLE queue, BOOL all);

// Ends a registration.
BOOL StopDeviceNotifications(HANDLE notification);

// The simulator: a device of the class arrives (attached) or leaves under the name, such as
// "DSK1:"; every registration for the class gets the message.
void wince_announce_device(const GUID& deviceClass, const std::wstring& name, bool attached);

// Tests: registrations not yet stopped for the class (every class when null).
size_t wince_device_notifications_open(const GUID* deviceClass = nullptr);

// Tests: makes every request for the class fail with `error` (ERROR_SUCCESS: no longer).
void wince_device_notifications_fail(const GUID& deviceClass, DWORD error);
