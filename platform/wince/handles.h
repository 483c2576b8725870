// Handles: one HANDLE type names every kernel object of the system interface (events,
// semaphores, mutexes, threads, message queues, opened devices). An object lives while a
// handle to it is open or a call is using it; CloseHandle releases one handle.
#pragma once

#include "platform/wince/lasterror.h"
#include "platform/wince/wintypes.h"

#include <memory>

// The base of every object a handle can name.
class cKernelObject {
public:
  virtual ~cKernelObject() = default;
};

// Opens a new handle on the object; the value is never null nor INVALID_HANDLE_VALUE.
HANDLE wince_handle_open(std::shared_ptr<cKernelObject> object);

// The object the handle names, or null (last error ERROR_INVALID_HANDLE) when it names none.
std::shared_ptr<cKernelObject> wince_handle_object(HANDLE handle);

// The object the handle names when it is a T, else null with last error ERROR_INVALID_HANDLE.
template <class T>
std::shared_ptr<T> wince_handle_object_as(HANDLE handle)
{
  std::shared_ptr<T> object = std::dynamic_pointer_cast<T>(wince_handle_object(handle));
  if (!object) SetLastError(ERROR_INVALID_HANDLE);
  return object;
}

// Releases the handle; FALSE with ERROR_INVALID_HANDLE when it is not open.
BOOL CloseHandle(HANDLE handle);
