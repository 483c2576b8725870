#include "platform/wince/cDeviceHandle.h"

#include <exception>

cDeviceHandle::~cDeviceHandle()
{
  try {
    m_model->close();
  } catch (const std::exception&) {
    // A model that fails to close is closed all the same: the handle is gone.
  }
}

std::shared_ptr<cDeviceHandle> cDeviceHandle::find(HANDLE handle)
{
  return wince_handle_object_as<cDeviceHandle>(handle);
}

BOOL cDeviceHandle::call(HANDLE handle, const std::function<DWORD(cDeviceModel&)>& operation)
{
  const std::shared_ptr<cDeviceHandle> device = find(handle);
  if (!device) return FALSE;
  DWORD error = ERROR_GEN_FAILURE;
  try {
    error = operation(device->model());
  } catch (const std::exception&) {
    error = ERROR_GEN_FAILURE;
  }
  if (error == ERROR_SUCCESS) return TRUE;
  SetLastError(error);
  return FALSE;
}
