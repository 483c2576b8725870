// Named kernel objects: a second creation under a name that is in use opens the same object
// and reports ERROR_ALREADY_EXISTS. Events, semaphores and mutexes share one namespace;
// message queues have their own. A name is free again when its object is gone. The process
// is the whole device here, so a name is seen by every library loaded in it.
#pragma once

#include "platform/wince/handles.h"

#include <functional>
#include <memory>

enum eObjectNamespace {
  eNamespaceSync,
  eNamespaceMsgQueue,
};

// Makes a new object with `make`, or, given a name, finds the live object of that name or
// files a new one under it. Returns it with the last error ERROR_SUCCESS, or
// ERROR_ALREADY_EXISTS when it was found; null with ERROR_INVALID_HANDLE when the name
// belongs to an object of another kind, or with ERROR_NOT_ENOUGH_MEMORY.
std::shared_ptr<cKernelObject> wince_named_object(eObjectNamespace space, LPCWSTR name,
                                                  const std::function<std::shared_ptr<cKernelObject>()>& make,
                                                  const std::function<bool(const cKernelObject&)>& isSameKind);

// The same, of class T, as a handle on it (null on failure).
template <class T>
HANDLE wince_create_object_of(eObjectNamespace space, LPCWSTR name,
                              const std::function<std::shared_ptr<T>()>& make);

// Opens a handle on an object that wince_named_object gave, keeping its last error; null
// when there is no object.
HANDLE wince_open_created(std::shared_ptr<cKernelObject> object);

// The object of class T that wince_named_object gives for the name.
template <class T>
std::shared_ptr<T> wince_named_object_of(eObjectNamespace space, LPCWSTR name,
                                         const std::function<std::shared_ptr<T>()>& make)
{
  return std::static_pointer_cast<T>(wince_named_object(
      space, name, [&make]() -> std::shared_ptr<cKernelObject> { return make(); },
      [](const cKernelObject& object) { return dynamic_cast<const T*>(&object) != nullptr; }));
}

template <class T>
HANDLE wince_create_object_of(eObjectNamespace space, LPCWSTR name,
                              const std::function<std::shared_ptr<T>()>& make)
{
  return wince_open_created(wince_named_object_of<T>(space, name, make));
}
