/*
 * Opens device models by name and passes reads, writes and control codes on to them. CreateFile
 * looks up the model, lets it accept or refuse the open, and wraps it in a cDeviceHandle; the
 * other calls go through callCounting, which reaches the model by that handle and hands back its
 * byte count.
 */
#include "platform/wince/devices.h"

#include "platform/wince/cDeviceHandle.h"

#include <exception>
#include <functional>

HANDLE CreateFile(LPCWSTR name, DWORD access, DWORD shareMode, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE)
{
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  try {
    const std::shared_ptr<cDeviceModel> model = wince_device_model(name);
    if (!model) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return INVALID_HANDLE_VALUE;
    }
    // The model is asked before any handle exists, so a refused open leaves nothing to close.
    const DWORD error = model->open(access, shareMode);
    if (error != ERROR_SUCCESS) {
      SetLastError(error);
      return INVALID_HANDLE_VALUE;
    }
    return wince_handle_open(std::make_shared<cDeviceHandle>(model));
  } catch (const std::exception&) {
    // No standard exception leaves this call; a failing lookup, open or allocation shows up as a
    // last error.
    SetLastError(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;
  }
}

namespace {

// Runs a model operation that counts bytes; the count reaches the caller (when asked for)
// also when the operation fails.
BOOL callCounting(HANDLE device, LPDWORD countOut, const std::function<DWORD(cDeviceModel&, DWORD&)>& operation)
{
  // Starts at 0 so that the caller reads 0 when the operation does not run or sets no count.
  DWORD count = 0;
  const BOOL done = cDeviceHandle::call(device, [&](cDeviceModel& model) { return operation(model, count); });
  if (countOut != nullptr) *countOut = count;
  return done;
}

}  // namespace

BOOL DeviceIoControl(HANDLE device, DWORD code, LPVOID in, DWORD inSize, LPVOID out, DWORD outSize,
                     LPDWORD bytesReturned, LPOVERLAPPED)
{
  return callCounting(device, bytesReturned, [&](cDeviceModel& model, DWORD& returned) {
    return model.ioControl(code, in, inSize, out, outSize, returned);
  });
}

BOOL ReadFile(HANDLE device, LPVOID buffer, DWORD size, LPDWORD bytesRead, LPOVERLAPPED)
{
  return callCounting(device, bytesRead, [&](cDeviceModel& model, DWORD& count) {
    // Null with size 16 is refused here with a count of 0; null with size 0 still reaches the
    // model.
    return buffer == nullptr && size > 0 ? ERROR_INVALID_PARAMETER : model.read(buffer, size, count);
  });
}

BOOL WriteFile(HANDLE device, LPCVOID data, DWORD size, LPDWORD bytesWritten, LPOVERLAPPED)
{
  return callCounting(device, bytesWritten, [&](cDeviceModel& model, DWORD& count) {
    return data == nullptr && size > 0 ? ERROR_INVALID_PARAMETER : model.write(data, size, count);
  });
}
