/*
 * Keeps a process-wide table from device name to model factory, and supplies the default answers
 * of a model that overrides nothing. Registering, unregistering and looking up a name all go
 * through key(), so they agree on one spelling. A lookup copies the factory under the registry's
 * lock and runs it after the lock is released.
 */
#include "platform/wince/cDeviceModel.h"

#include <cwctype>
#include <map>
#include <mutex>

DWORD cDeviceModel::open(DWORD, DWORD)
{
  return ERROR_SUCCESS;
}

void cDeviceModel::close() {}

DWORD cDeviceModel::read(void*, DWORD, DWORD& done)
{
  // Zeroed even on failure, so the caller never sees a stale count.
  done = 0;
  return ERROR_NOT_SUPPORTED;
}

DWORD cDeviceModel::write(const void*, DWORD, DWORD& done)
{
  done = 0;
  return ERROR_NOT_SUPPORTED;
}

DWORD cDeviceModel::ioControl(DWORD, void*, DWORD, void*, DWORD, DWORD& returned)
{
  returned = 0;
  return ERROR_NOT_SUPPORTED;
}

namespace {

struct sRegistered {
  std::wstring name;  // as registered
  DeviceFactory factory;
};

struct cDeviceRegistry {
  std::mutex lock;
  std::map<std::wstring, sRegistered> factories;
};

cDeviceRegistry& registry()
{
  // Allocated and never deleted, so the table and its mutex stay usable while static objects are
  // destroyed at exit.
  static cDeviceRegistry* const instance = new cDeviceRegistry;
  return *instance;
}

// Folds case for comparing: "com5:" and "Com5:" both become "COM5:" and so share one entry.
std::wstring key(const std::wstring& name)
{
  std::wstring upper = name;
  for (wchar_t& c : upper) c = static_cast<wchar_t>(std::towupper(static_cast<wint_t>(c)));
  return upper;
}

}  // namespace

void wince_register_device(const std::wstring& name, DeviceFactory factory)
{
  cDeviceRegistry& devices = registry();
  std::lock_guard<std::mutex> guard(devices.lock);
  devices.factories[key(name)] = sRegistered{name, std::move(factory)};
}

bool wince_unregister_device(const std::wstring& name)
{
  // Declared before the guard because locals are destroyed in reverse order.
  DeviceFactory removed;
  cDeviceRegistry& devices = registry();
  std::lock_guard<std::mutex> guard(devices.lock);
  const auto found = devices.factories.find(key(name));
  if (found == devices.factories.end()) return false;
  // Destroyed after the lock is released, with whatever the factory holds.
  removed = std::move(found->second.factory);
  devices.factories.erase(found);
  return true;
}

std::vector<std::wstring> wince_registered_devices()
{
  cDeviceRegistry& devices = registry();
  std::lock_guard<std::mutex> guard(devices.lock);
  std::vector<std::wstring> names;
  names.reserve(devices.factories.size());
  for (const auto& [upper, registered] : devices.factories) names.push_back(registered.name);
  return names;
}

std::shared_ptr<cDeviceModel> wince_device_model(const std::wstring& name)
{
  DeviceFactory factory;
  {
    cDeviceRegistry& devices = registry();
    std::lock_guard<std::mutex> guard(devices.lock);
    const auto found = devices.factories.find(key(name));
    if (found == devices.factories.end()) return nullptr;
    // A copy, so the factory stays alive if another thread unregisters the name while it runs.
    factory = found->second.factory;
  }
  // Outside the lock: a factory may register or open other devices.
  return factory ? factory() : nullptr;
}
