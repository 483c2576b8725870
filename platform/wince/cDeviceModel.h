// Device models: what stands behind a stream device name such as "COM5:", "GPI1:", "I2C1:",
// "LDC1:", "ESP2:" or "DSK1:". The board simulator (and tests) register a factory per name;
// CreateFile on the name asks it for a model and opens that, and ReadFile, WriteFile,
// DeviceIoControl and CloseHandle on the handle reach the model's operations.
#pragma once

#include "platform/wince/wintypes.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

class cDeviceModel {
public:
  virtual ~cDeviceModel() = default;

  // Called by CreateFile with the caller's access and share mode: ERROR_SUCCESS lets the open
  // succeed, any other value is the error CreateFile fails with.
  virtual DWORD open(DWORD access, DWORD shareMode);

  // Called once when the handle of a successful open is closed.
  virtual void close();

  // ReadFile: fills up to size bytes and sets done; returns ERROR_SUCCESS or the error.
  virtual DWORD read(void* buffer, DWORD size, DWORD& done);

  // WriteFile: takes up to size bytes and sets done; returns ERROR_SUCCESS or the error.
  virtual DWORD write(const void* data, DWORD size, DWORD& done);

  // DeviceIoControl: the buffers exactly as the caller gave them (an input pointer may come
  // with a size of 0). `returned` reaches the caller also when an error is returned.
  virtual DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned);
};

// Gives the model for one CreateFile; it may hand out the same model every time.
using DeviceFactory = std::function<std::shared_ptr<cDeviceModel>()>;

// Makes the device name openable, replacing an earlier factory of the name. Names compare
// without regard to letter case, as on the device.
void wince_register_device(const std::wstring& name, DeviceFactory factory);

// Makes the name unknown again (handles already open keep their model). Returns whether the
// name was registered.
bool wince_unregister_device(const std::wstring& name);

// The registered device names as they were registered, in order of their upper-case forms;
// the device manager's enumeration lists them.
std::vector<std::wstring> wince_registered_devices();

// A model for opening the name, or null when no device has it.
std::shared_ptr<cDeviceModel> wince_device_model(const std::wstring& name);
