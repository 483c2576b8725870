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

struct cDeviceRegistry {
  std::mutex lock;
  std::map<std::wstring, DeviceFactory> factories;
};

cDeviceRegistry& registry()
{
  static cDeviceRegistry* const instance = new cDeviceRegistry;
  return *instance;
}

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
  devices.factories[key(name)] = std::move(factory);
}

bool wince_unregister_device(const std::wstring& name)
{
  DeviceFactory removed;
  cDeviceRegistry& devices = registry();
  std::lock_guard<std::mutex> guard(devices.lock);
  const auto found = devices.factories.find(key(name));
  if (found == devices.factories.end()) return false;
  // Destroyed after the lock is released, with whatever the factory holds.
  removed = std::move(found->second);
  devices.factories.erase(found);
  return true;
}

std::shared_ptr<cDeviceModel> wince_device_model(const std::wstring& name)
{
  DeviceFactory factory;
  {
    cDeviceRegistry& devices = registry();
    std::lock_guard<std::mutex> guard(devices.lock);
    const auto found = devices.factories.find(key(name));
    if (found == devices.factories.end()) return nullptr;
    factory = found->second;
  }
  // Outside the lock: a factory may register or open other devices.
  return factory ? factory() : nullptr;
}
