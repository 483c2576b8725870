// The kernel object behind a handle from CreateFile: one open of a device model. Calls that
// drive a device (the file calls, the serial port calls) find the model through it.
#pragma once

#include "platform/wince/cDeviceModel.h"
#include "platform/wince/handles.h"

#include <functional>

class cDeviceHandle : public cKernelObject {
public:
  // Takes over a model whose open succeeded.
  explicit cDeviceHandle(std::shared_ptr<cDeviceModel> model) : m_model(std::move(model)) {}

  // The model's close runs when the last user of the open is done.
  ~cDeviceHandle() override;

  // The model this open reaches.
  cDeviceModel& model() const { return *m_model; }

  // The open a device handle names, or null with ERROR_INVALID_HANDLE.
  static std::shared_ptr<cDeviceHandle> find(HANDLE handle);

  // Runs one operation on the handle's model: TRUE when it gives ERROR_SUCCESS, else FALSE
  // with its error as the last error. An exception escaping a model is a general failure.
  static BOOL call(HANDLE handle, const std::function<DWORD(cDeviceModel&)>& operation);

private:
  const std::shared_ptr<cDeviceModel> m_model;
};
