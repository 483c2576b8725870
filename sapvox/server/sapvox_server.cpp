// The four entry points of the in-process server; the library exports nothing else.
#include "platform/com/com_server.h"
#include "sapvox/engine/SapvoxEngine.h"
#include "sapvox/engine/sapvox_registration.h"

// C linkage keeps the plain names by which the entry points are looked up; default visibility
// exports them even when the build hides symbols.
#define SAPVOX_EXPORT extern "C" __attribute__((visibility("default")))

SAPVOX_EXPORT HRESULT DllRegisterServer()
{
  // The function's own address identifies this library, not the program that loaded it. Without a
  // path nothing is registered.
  const std::wstring path = com_module_path(reinterpret_cast<const void*>(&DllRegisterServer));
  if (path.empty()) return SELFREG_E_CLASS;
  return com_register_table(sapvoxRegistrationTable(), path);
}

SAPVOX_EXPORT HRESULT DllUnregisterServer()
{
  return com_unregister_table(sapvoxRegistrationTable());
}

SAPVOX_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
  return com_get_class_object<SapvoxEngine>(sapvoxModule(), CLSID_SapvoxEngine, clsid, iid, object);
}

SAPVOX_EXPORT HRESULT DllCanUnloadNow()
{
  return sapvoxModule().canUnloadNow();
}
