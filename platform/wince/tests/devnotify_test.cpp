/*
 * Exercises device notifications: a registration ties one device class to the read end of a
 * message queue, and wince_announce_device posts a DEVDETAIL message there when a device of that
 * class comes or goes. The tests drive announcements and registrations from a single thread, so
 * they can read with a zero timeout and take an empty queue as proof that nothing was posted.
 * Attached devices are remembered apart from registrations, which is why announcements made before
 * a request can still be delivered by it.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

namespace {

const GUID kStoreClass = {0xC1115848, 0x46FD, 0x4976, {0xBD, 0xE9, 0xD7, 0x94, 0x48, 0x45, 0x70, 0x04}};
const GUID kOtherClass = {0x12345678, 0x1, 0x2, {3, 4, 5, 6, 7, 8, 9, 10}};

struct Notice {
  GUID deviceClass;
  bool attached;
  std::wstring name;
  DWORD size;
};

HANDLE makeReader(DWORD maxMessages = 0)
{
  // The queue has no name and no test opens its write end, so without MSGQUEUE_ALLOW_BROKEN a read
  // of the empty queue would report a missing partner. The 552 bytes match the buffer in take(),
  // because a smaller buffer could refuse a message and leave it queued.
  MSGQUEUEOPTIONS options{sizeof(MSGQUEUEOPTIONS), MSGQUEUE_ALLOW_BROKEN, maxMessages, 552, TRUE};
  return CreateMsgQueue(nullptr, &options);
}

// Reads one notification without waiting; size 0 when none is queued.
Notice take(HANDLE queue)
{
  // The alignment lets these raw bytes be read in place as a DEVDETAIL.
  alignas(DEVDETAIL) uint8_t buffer[552];
  DWORD size = 0;
  if (!ReadMsgQueue(queue, buffer, sizeof buffer, &size, 0, nullptr)) return {};
  const auto* detail = reinterpret_cast<const DEVDETAIL*>(buffer);
  // cbName counts bytes without the terminator, so L"DSK1:" gives 5 * sizeof(WCHAR) /
  // sizeof(WCHAR) = 5 characters.
  return {detail->guidDevClass, detail->fAttached != FALSE,
          std::wstring(detail->szName, static_cast<size_t>(detail->cbName) / sizeof(WCHAR)), size};
}

}  // namespace

TEST(WinceDeviceNotifications, RegisteredQueueHearsArrivalsAndDeparturesOfItsClass)
{
  HANDLE queue = makeReader();
  HANDLE registration = RequestDeviceNotifications(&kStoreClass, queue, FALSE);
  ASSERT_NE(registration, nullptr);
  // With FALSE as the last argument, the request itself posts nothing; the queue waits for later
  // changes.
  EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_TIMEOUT);

  // The device of the other class is announced first, so if classes were not told apart it would
  // be the first notice taken below.
  wince_announce_device(kOtherClass, L"COM9:", true);
  wince_announce_device(kStoreClass, L"DSK1:", true);
  wince_announce_device(kStoreClass, L"DSK1:", false);
  ASSERT_EQ(WaitForSingleObject(queue, 0), WAIT_OBJECT_0);

  const Notice arrival = take(queue);
  EXPECT_EQ(std::memcmp(&arrival.deviceClass, &kStoreClass, sizeof(GUID)), 0);
  EXPECT_TRUE(arrival.attached);
  EXPECT_EQ(arrival.name, L"DSK1:");
  // The message is cut to the name's length: the fixed part plus five characters and a terminator,
  // not the whole buffer.
  EXPECT_EQ(arrival.size, offsetof(DEVDETAIL, szName) + 6 * sizeof(WCHAR));
  const Notice departure = take(queue);
  EXPECT_FALSE(departure.attached);
  EXPECT_EQ(departure.name, L"DSK1:");
  EXPECT_EQ(take(queue).size, 0u);

  // After the registration ends the queue hears nothing more.
  EXPECT_TRUE(StopDeviceNotifications(registration));
  // The queue is still open here, so silence must come from the ended registration and not from a
  // closed handle.
  wince_announce_device(kStoreClass, L"DSK2:", true);
  EXPECT_EQ(WaitForSingleObject(queue, 0), WAIT_TIMEOUT);
  CloseMsgQueue(queue);
}

TEST(WinceDeviceNotifications, AskingForAllPostsTheDevicesAlreadyAttached)
{
  // These four announcements leave DSK2: as the one attached device of kStoreClass; DSK1: has gone
  // again and COM9: belongs to the other class.
  wince_announce_device(kStoreClass, L"DSK1:", true);
  wince_announce_device(kStoreClass, L"DSK2:", true);
  wince_announce_device(kStoreClass, L"DSK1:", false);
  wince_announce_device(kOtherClass, L"COM9:", true);

  HANDLE queue = makeReader();
  HANDLE registration = RequestDeviceNotifications(&kStoreClass, queue, TRUE);
  const Notice present = take(queue);
  EXPECT_EQ(present.name, L"DSK2:");
  EXPECT_TRUE(present.attached);
  EXPECT_EQ(take(queue).size, 0u);
  StopDeviceNotifications(registration);
  CloseMsgQueue(queue);
}

TEST(WinceDeviceNotifications, BadRequestsAndAFullQueue)
{
  // An event is an open handle of the wrong kind. It shows that a missing class is reported before
  // the queue handle is looked at, and that neither requesting nor stopping accepts it.
  HANDLE event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(RequestDeviceNotifications(nullptr, event, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RequestDeviceNotifications(&kStoreClass, event, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_FALSE(StopDeviceNotifications(event));

  // A full queue drops the notification instead of holding up the announcer.
  HANDLE queue = makeReader(1);
  HANDLE registration = RequestDeviceNotifications(&kStoreClass, queue, FALSE);
  wince_announce_device(kStoreClass, L"DSK1:", true);
  // The queue has room for one message and DSK1: fills it, so DSK3: is lost and does not replace
  // the older notice.
  wince_announce_device(kStoreClass, L"DSK3:", true);
  EXPECT_EQ(take(queue).name, L"DSK1:");
  EXPECT_EQ(take(queue).size, 0u);
  StopDeviceNotifications(registration);
  CloseMsgQueue(queue);
  CloseHandle(event);
}

TEST(WinceDeviceNotifications, OpenRegistrationsAreCountedByClassAndRequestsCanBeMadeToFail)
{
  // Counts are compared with their values at the start, so registrations left open elsewhere do
  // not upset the test.
  const size_t storesBefore = wince_device_notifications_open(&kStoreClass);
  const size_t allBefore = wince_device_notifications_open();
  HANDLE queue = makeReader();
  HANDLE stores = RequestDeviceNotifications(&kStoreClass, queue, FALSE);
  HANDLE others = RequestDeviceNotifications(&kOtherClass, queue, FALSE);
  ASSERT_NE(stores, nullptr);
  ASSERT_NE(others, nullptr);
  EXPECT_EQ(wince_device_notifications_open(&kStoreClass), storesBefore + 1);
  EXPECT_EQ(wince_device_notifications_open(), allBefore + 2);

  // A failing class refuses its requests until it is cleared; other classes are served.
  wince_device_notifications_fail(kStoreClass, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(RequestDeviceNotifications(&kStoreClass, queue, FALSE), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
  HANDLE passed = RequestDeviceNotifications(&kOtherClass, queue, FALSE);
  EXPECT_NE(passed, nullptr);
  // ERROR_SUCCESS clears the failure set for the class.
  wince_device_notifications_fail(kStoreClass, ERROR_SUCCESS);
  HANDLE again = RequestDeviceNotifications(&kStoreClass, queue, FALSE);
  EXPECT_NE(again, nullptr);
  // The refused request is not counted: stores and again make 2 for this class, and others and
  // passed bring the total to 4.
  EXPECT_EQ(wince_device_notifications_open(&kStoreClass), storesBefore + 2);
  EXPECT_EQ(wince_device_notifications_open(), allBefore + 4);

  for (HANDLE registration : {stores, others, passed, again}) EXPECT_TRUE(StopDeviceNotifications(registration));
  EXPECT_EQ(wince_device_notifications_open(&kStoreClass), storesBefore);
  EXPECT_EQ(wince_device_notifications_open(), allBefore);
  CloseMsgQueue(queue);
}
