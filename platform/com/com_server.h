// What an in-process COM server needs beyond its own classes, kept small: the module's count of
// live objects and locks behind DllCanUnloadNow, reference counting around a class, a class
// factory, the module's own path, and registration of a key/value table into and out of the
// registry. A type library exists only as its registry entry.
#pragma once

#include "platform/com/com.h"
#include "platform/registry/registry.h"

#include <atomic>
#include <new>
#include <string>
#include <vector>

// One per server library (a static object of that library): DllCanUnloadNow asks it.
class cComModule {
 public:
  void lock() { m_count.fetch_add(1, std::memory_order_relaxed); }
  void unlock() { m_count.fetch_sub(1, std::memory_order_acq_rel); }
  long lockCount() const { return m_count.load(std::memory_order_acquire); }

  // S_OK when no object and no lock remains, else S_FALSE.
  HRESULT canUnloadNow() const { return lockCount() == 0 ? S_OK : S_FALSE; }

 private:
  std::atomic<long> m_count {0};
};

// The host path of the library (or program) whose code holds `address` (dladdr); empty when
// the address belongs to none. A server gives the address of one of its own functions.
std::wstring com_module_path(const void* address);

// A reference-counted object of class T, counted by its module while it lives. T derives from
// its interfaces, implements their operations other than IUnknown's, and has
//   void* findInterface(REFIID iid)
// giving the pointer for each interface it offers (IID_IUnknown included), else null.
template <class T>
class cComObject final : public T {
 public:
  explicit cComObject(cComModule& module) : m_module(module) { m_module.lock(); }
  ~cComObject() { m_module.unlock(); }
  cComObject(const cComObject&) = delete;
  cComObject& operator=(const cComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
  {
    if (object == nullptr) return E_POINTER;
    *object = T::findInterface(iid);
    if (*object == nullptr) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override
  {
    return m_references.fetch_add(1, std::memory_order_relaxed) + 1;
  }
  ULONG STDMETHODCALLTYPE Release() override
  {
    const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }

  // A new object with no reference yet, or null when memory runs out.
  static cComObject* create(cComModule& module) { return new (std::nothrow) cComObject(module); }

 private:
  cComModule& m_module;
  std::atomic<ULONG> m_references {0};
};

// The class factory of T; it counts as an object of the module while a caller holds it, so the
// library stays loaded as long as its code may still be called.
template <class T>
class cComClassFactory : public IClassFactory {
 public:
  void* findInterface(REFIID iid)
  {
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory))
      return static_cast<IClassFactory*>(this);
    return nullptr;
  }

  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override
  {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    cComObject<T>* instance = cComObject<T>::create(*m_module);
    if (instance == nullptr) return E_OUTOFMEMORY;
    // Held during QueryInterface so that a refused interface deletes the object.
    instance->AddRef();
    const HRESULT result = instance->QueryInterface(iid, object);
    instance->Release();
    return result;
  }

  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
  {
    if (lock) m_module->lock();
    else m_module->unlock();
    return S_OK;
  }

  void setModule(cComModule& module) { m_module = &module; }

 private:
  cComModule* m_module = nullptr;
};

// DllGetClassObject for a server of one class T with the identifier `served`:
// CLASS_E_CLASSNOTAVAILABLE for another CLSID, else the factory's interface `iid`.
template <class T>
HRESULT com_get_class_object(cComModule& module, REFCLSID served, REFCLSID clsid, REFIID iid,
                             void** object)
{
  if (object == nullptr) return E_POINTER;
  *object = nullptr;
  if (!IsEqualCLSID(served, clsid)) return CLASS_E_CLASSNOTAVAILABLE;
  auto* factory = cComObject<cComClassFactory<T>>::create(module);
  if (factory == nullptr) return E_OUTOFMEMORY;
  factory->setModule(module);
  factory->AddRef();
  const HRESULT result = factory->QueryInterface(iid, object);
  factory->Release();
  return result;
}

// ---- registration from a table ----

// One value of a registry key; a null name is the key's default value. Its data is a string
// (REG_SZ) in which every "%MODULE%" becomes the server's path.
struct sComRegValue {
  const wchar_t* name;
  const wchar_t* data;
};

// One key of the table, by its path below the root. Unregistration removes the key with
// everything under it, unless it is marked keep: then only its listed values go and the key
// (with whatever else it holds) stays, as the shared "CLSID" key must.
struct sComRegKey {
  HKEY root;
  const wchar_t* path;
  bool keep;
  std::vector<sComRegValue> values;
};

// Creates each key in table order (missing parents too) and writes its values. Stops at the
// first failing registry call with HRESULT_FROM_WIN32 of its error, leaving what was written.
HRESULT com_register_table(const std::vector<sComRegKey>& table, const std::wstring& modulePath);

// Removes the table's keys in reverse order (a key already gone counts as removed) and the
// listed values of kept keys. S_OK, or HRESULT_FROM_WIN32 of the first other error (removal
// goes on past it, so that as much as possible is gone).
HRESULT com_unregister_table(const std::vector<sComRegKey>& table);
