/*
 * Creates kernel objects, or finds live ones by name, and turns the result into a handle. A named
 * request searches the map of its namespace under one lock shared by both namespaces, and calls
 * the factory only when no live object is filed there; an unnamed request goes straight to the
 * factory. The outcome travels beside the pointer in the last error, so nothing may change that
 * error between wince_named_object and wince_open_created.
 */
#include "platform/wince/namedobjects.h"

#include <map>
#include <mutex>
#include <new>
#include <string>

namespace {

// Entries hold weak references, so a name never keeps its object alive; dead entries are
// swept when the map has grown, not from object destructors (which could run under the lock).
struct cNamespace {
  std::map<std::wstring, std::weak_ptr<cKernelObject>> names;
  size_t sweepAt = 64;

  void sweepIfLarge()
  {
    // The limit follows what survives: a sweep leaving 50 names sets it to 100, one leaving 10
    // keeps it at 64, so the cost of a scan is spread over many additions.
    if (names.size() < sweepAt) return;
    std::erase_if(names, [](const auto& entry) { return entry.second.expired(); });
    sweepAt = std::max<size_t>(64, names.size() * 2);
  }
};

struct cNamespaces {
  std::mutex lock;
  cNamespace spaces[2];
};

cNamespaces& namespaces()
{
  // Never deleted, so the maps and their lock stay usable while static objects are destroyed at
  // process exit.
  static cNamespaces* const instance = new cNamespaces;
  return *instance;
}

// Finds or files the named object under the namespaces' lock; null when the kind differs.
std::shared_ptr<cKernelObject> findOrAdd(eObjectNamespace space, const std::wstring& name,
                                         const std::function<std::shared_ptr<cKernelObject>()>& make,
                                         const std::function<bool(const cKernelObject&)>& isSameKind,
                                         bool& existed)
{
  cNamespaces& all = namespaces();
  std::lock_guard<std::mutex> guard(all.lock);
  cNamespace& names = all.spaces[space];
  const auto found = names.names.find(name);
  if (found != names.names.end()) {
    // An entry whose object has died counts as not found; it is overwritten below.
    if (std::shared_ptr<cKernelObject> object = found->second.lock()) {
      existed = true;
      return isSameKind(*object) ? object : nullptr;
    }
  }
  existed = false;
  // Runs with the lock held, so two threads cannot both make an object for one name. The factory
  // must not ask for a named object itself, as the lock is not recursive; CreateMutex's factory
  // takes the kernel lock here, which fixes the order of the two. If it throws, nothing has been
  // filed.
  std::shared_ptr<cKernelObject> object = make();
  names.sweepIfLarge();
  names.names[name] = object;
  return object;
}

}  // namespace

std::shared_ptr<cKernelObject> wince_named_object(eObjectNamespace space, LPCWSTR name,
                                                  const std::function<std::shared_ptr<cKernelObject>()>& make,
                                                  const std::function<bool(const cKernelObject&)>& isSameKind)
{
  try {
    bool existed = false;
    std::shared_ptr<cKernelObject> object =
        name == nullptr ? make() : findOrAdd(space, name, make, isSameKind, existed);
    // Null is tested first because an object of the wrong kind also leaves existed true.
    SetLastError(!object ? ERROR_INVALID_HANDLE : existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return object;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}

HANDLE wince_open_created(std::shared_ptr<cKernelObject> object)
{
  if (!object) return nullptr;
  // Saved so that opening the handle cannot hide ERROR_ALREADY_EXISTS from the caller.
  const DWORD error = GetLastError();
  try {
    HANDLE handle = wince_handle_open(std::move(object));
    SetLastError(error);
    return handle;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
}
