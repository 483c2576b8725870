/*
 * Builds a small COM server around an adder class and exports the four entry points that COM looks
 * up by name. Class requests go through com_get_class_object with g_module, which also answers
 * whether the library may be unloaded. Registration and unregistration work from one table, so the
 * two cannot drift apart.
 */
#include "platform/com/com_server.h"
#include "platform/com/tests/test_server.h"

#define COM_TEST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

cComModule g_module;

class cAdder : public IComTestAdder {
 public:
  // Null means the interface is not offered. Both identifiers give the same pointer, as COM
  // requires one IUnknown identity per object.
  void* findInterface(REFIID iid)
  {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IComTestAdder))
      return static_cast<IComTestAdder*>(this);
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE Add(long a, long b, long* sum) override
  {
    if (sum == nullptr) return E_POINTER;
    *sum = a + b;
    return S_OK;
  }
};

// Each row holds root, path, a flag for keys shared with other servers, and values; a null name is
// the key's default value.
const std::vector<sComRegKey>& table()
{
  static const std::vector<sComRegKey> kTable = {
      {HKEY_CLASSES_ROOT, L"ComTest.Adder.1", false, {{nullptr, L"ComTest Adder"}}},
      {HKEY_CLASSES_ROOT, L"ComTest.Adder.1\\CLSID", false, {{nullptr, COM_TEST_CLSID}}},
      {HKEY_CLASSES_ROOT, L"CLSID", true, {}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" COM_TEST_CLSID, false, {{nullptr, L"ComTest Adder"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" COM_TEST_CLSID L"\\InprocServer32", false,
       {{nullptr, L"%MODULE%"}, {L"ThreadingModel", L"Both"}}},
      {HKEY_CLASSES_ROOT, L"CLSID\\" COM_TEST_CLSID L"\\TypeLib", false, {{nullptr, COM_TEST_TYPELIB}}},
      {HKEY_CLASSES_ROOT, L"TypeLib", true, {}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" COM_TEST_TYPELIB, false, {}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" COM_TEST_TYPELIB L"\\1.0", false, {{nullptr, L"ComTest 1.0"}}},
      {HKEY_CLASSES_ROOT, L"TypeLib\\" COM_TEST_TYPELIB L"\\1.0\\0\\win32", false,
       {{nullptr, L"%MODULE%"}}},
      // A key other servers share: only the value written here goes on unregistration.
      {HKEY_CLASSES_ROOT, L"ComTest.Shared", true, {{L"Adder", L"%MODULE%"}}},
  };
  return kTable;
}

}  // namespace

COM_TEST_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** object)
{
  return com_get_class_object<cAdder>(g_module, CLSID_ComTestAdder, clsid, iid, object);
}

COM_TEST_EXPORT HRESULT DllCanUnloadNow()
{
  return g_module.canUnloadNow();
}

COM_TEST_EXPORT HRESULT DllRegisterServer()
{
  // The function's own address identifies the library it lives in, so the path is this server's
  // and not the host program's.
  return com_register_table(table(), com_module_path(reinterpret_cast<const void*>(&DllRegisterServer)));
}

COM_TEST_EXPORT HRESULT DllUnregisterServer()
{
  return com_unregister_table(table());
}
