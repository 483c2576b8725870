/*
 * Keeps the registrations for device classes and the list of attached devices, and posts a
 * DEVDETAIL message to each matching registration when a device is announced. A request turns its
 * queue into a posting function, stores a cNotification around it and may replay the attached
 * devices at once. One registry with one lock holds all of this. The lock is held while posting,
 * and posting takes the kernel lock, so code that holds the kernel lock must not call in here.
 */
#include "platform/wince/devnotify.h"

#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/msgqueue.h"

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

bool sameClass(const GUID& a, const GUID& b)
{
  // A GUID has no padding, so equal bytes mean equal fields.
  return std::memcmp(&a, &b, sizeof(GUID)) == 0;
}

std::vector<uint8_t> message(const GUID& deviceClass, const std::wstring& name, bool attached)
{
  const size_t nameBytes = name.size() * sizeof(WCHAR);
  // The zero fill supplies the terminator after the name. With 32-bit DWORD, BOOL and int and a
  // 4-byte WCHAR, szName starts at 28, so "DSK1:" gives cbName 20 and a message of 28 + 20 + 4 =
  // 52 bytes.
  std::vector<uint8_t> bytes(offsetof(DEVDETAIL, szName) + nameBytes + sizeof(WCHAR), 0);
  DEVDETAIL detail{};
  detail.guidDevClass = deviceClass;
  detail.fAttached = attached ? TRUE : FALSE;
  detail.cbName = static_cast<int>(nameBytes);
  std::memcpy(bytes.data(), &detail, offsetof(DEVDETAIL, szName));
  std::memcpy(bytes.data() + offsetof(DEVDETAIL, szName), name.data(), nameBytes);
  return bytes;
}

class cNotification : public cKernelObject {
public:
  cNotification(const GUID& deviceClass, std::function<bool(const void*, DWORD)> post)
      : m_class(deviceClass), m_post(std::move(post))
  {
  }

  void post(const GUID& deviceClass, const std::vector<uint8_t>& bytes) const
  {
    // The answer of m_post is dropped: a message that finds its queue full or closed is lost for
    // this registration and the others still get theirs.
    if (sameClass(deviceClass, m_class)) m_post(bytes.data(), static_cast<DWORD>(bytes.size()));
  }

  bool isOf(const GUID& deviceClass) const { return sameClass(deviceClass, m_class); }

private:
  const GUID m_class;
  const std::function<bool(const void*, DWORD)> m_post;
};

struct cAttachedDevice {
  GUID deviceClass;
  std::wstring name;
};

// Registrations are held weakly: closing a registration's handle ends it.
struct cNotificationRegistry {
  std::mutex lock;
  std::vector<std::weak_ptr<cNotification>> registrations;
  std::vector<cAttachedDevice> attached;
  // Classes whose requests fail, with the error they fail with.
  std::vector<std::pair<GUID, DWORD>> failing;
};

cNotificationRegistry& registry()
{
  // Allocated and never deleted, so threads still running while the process exits find the
  // registry intact.
  static cNotificationRegistry* const instance = new cNotificationRegistry;
  return *instance;
}

}  // namespace

HANDLE RequestDeviceNotifications(const GUID* deviceClass, HANDLE queue, BOOL all)
{
  if (deviceClass == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Resolved before the registry is locked; for a handle that names no queue the lookup has
  // already set the last error.
  std::function<bool(const void*, DWORD)> post = wince_msgqueue_poster(queue);
  if (!post) return nullptr;
  cNotificationRegistry& notifications = registry();
  std::lock_guard<std::mutex> guard(notifications.lock);
  for (const auto& [failingClass, error] : notifications.failing) {
    if (!sameClass(failingClass, *deviceClass)) continue;
    SetLastError(error);
    return nullptr;
  }
  auto notification = std::make_shared<cNotification>(*deviceClass, std::move(post));
  // Registering and replaying happen under one lock, so a device announced by another thread
  // meanwhile is either in the replay or posted afterwards, not missed and not sent twice.
  notifications.registrations.push_back(notification);
  if (all) {
    for (const cAttachedDevice& device : notifications.attached) {
      notification->post(device.deviceClass, message(device.deviceClass, device.name, true));
    }
  }
  // From here the handle table holds the strong reference; the registry's weak one would not keep
  // the registration alive.
  return wince_handle_open(notification);
}

BOOL StopDeviceNotifications(HANDLE notification)
{
  // The type check keeps this call from closing a handle of another kind.
  if (!wince_handle_object_as<cNotification>(notification)) return FALSE;
  return CloseHandle(notification);
}

void wince_announce_device(const GUID& deviceClass, const std::wstring& name, bool attached)
{
  const std::vector<uint8_t> bytes = message(deviceClass, name, attached);
  cNotificationRegistry& notifications = registry();
  std::lock_guard<std::mutex> guard(notifications.lock);
  // The old entry goes in either case, so announcing "DSK1:" as attached twice leaves one entry to
  // replay.
  std::erase_if(notifications.attached, [&](const cAttachedDevice& device) {
    return sameClass(device.deviceClass, deviceClass) && device.name == name;
  });
  if (attached) notifications.attached.push_back({deviceClass, name});
  // Closed registrations leave the list only here, at the next announcement of any class.
  std::erase_if(notifications.registrations, [](const auto& registration) { return registration.expired(); });
  for (const auto& registration : notifications.registrations) {
    if (const std::shared_ptr<cNotification> live = registration.lock()) live->post(deviceClass, bytes);
  }
}

size_t wince_device_notifications_open(const GUID* deviceClass)
{
  cNotificationRegistry& notifications = registry();
  std::lock_guard<std::mutex> guard(notifications.lock);
  size_t count = 0;
  for (const auto& registration : notifications.registrations) {
    const std::shared_ptr<cNotification> live = registration.lock();
    // Closed registrations may still be in the list, so only those that lock are counted.
    if (live && (deviceClass == nullptr || live->isOf(*deviceClass))) ++count;
  }
  return count;
}

void wince_device_notifications_fail(const GUID& deviceClass, DWORD error)
{
  cNotificationRegistry& notifications = registry();
  std::lock_guard<std::mutex> guard(notifications.lock);
  // The class has at most one entry: a later error replaces the earlier one, and ERROR_SUCCESS
  // leaves none.
  std::erase_if(notifications.failing, [&](const auto& entry) { return sameClass(entry.first, deviceClass); });
  if (error != ERROR_SUCCESS) notifications.failing.emplace_back(deviceClass, error);
}
