#include "platform/wince/handles.h"

#include <mutex>
#include <unordered_map>

namespace {

// Handle values are multiples of 4 as on the device, and never reused: a stale handle
// then names nothing instead of someone else's object.
struct cHandleTable {
  std::mutex lock;
  uintptr_t next = 0x100;
  std::unordered_map<uintptr_t, std::shared_ptr<cKernelObject>> objects;
};

// Never destroyed: detached threads may close handles while the process exits.
cHandleTable& table()
{
  static cHandleTable* const instance = new cHandleTable;
  return *instance;
}

}  // namespace

HANDLE wince_handle_open(std::shared_ptr<cKernelObject> object)
{
  cHandleTable& handles = table();
  std::lock_guard<std::mutex> guard(handles.lock);
  const uintptr_t value = handles.next;
  handles.next += 4;
  handles.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<cKernelObject> wince_handle_object(HANDLE handle)
{
  cHandleTable& handles = table();
  {
    std::lock_guard<std::mutex> guard(handles.lock);
    const auto found = handles.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found != handles.objects.end()) return found->second;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

BOOL CloseHandle(HANDLE handle)
{
  cHandleTable& handles = table();
  std::shared_ptr<cKernelObject> released;
  {
    std::lock_guard<std::mutex> guard(handles.lock);
    const auto found = handles.objects.find(reinterpret_cast<uintptr_t>(handle));
    if (found == handles.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    released = std::move(found->second);
    handles.objects.erase(found);
  }
  // The object may go here; its destructor runs outside the table's lock.
  released.reset();
  return TRUE;
}
