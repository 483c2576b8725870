/*
 * Carries each serial call from a device handle to the port's cSerialPortModel. A call wraps one
 * model method in a lambda that answers with an error number, and cDeviceHandle::call, reached
 * through callPort, runs it and turns the answer into a BOOL. callPortWith puts a null check in
 * front for calls that need a record or variable of the caller. No state is kept here: settings,
 * masks and buffers are the model's.
 */
#include "platform/wince/comm.h"

#include "platform/wince/cDeviceHandle.h"
#include "platform/wince/cSerialPortModel.h"

#include <functional>

namespace {

// Runs a serial call on the port's model; other devices do not offer these calls.
BOOL callPort(HANDLE port, const std::function<DWORD(cSerialPortModel&)>& operation)
{
  return cDeviceHandle::call(port, [&](cDeviceModel& model) {
    // The cast tests the kind of device at run time, so for any other model the operation is not
    // run at all.
    auto* serial = dynamic_cast<cSerialPortModel*>(&model);
    return serial != nullptr ? operation(*serial) : ERROR_NOT_SUPPORTED;
  });
}

// The same for calls with a required out or in argument.
template <class T>
BOOL callPortWith(HANDLE port, T* argument, const std::function<DWORD(cSerialPortModel&, T&)>& operation)
{
  return callPort(port, [&](cSerialPortModel& serial) {
    // This runs after the device check, so a null argument on a device that is no serial port
    // gives ERROR_NOT_SUPPORTED, not ERROR_INVALID_PARAMETER.
    return argument != nullptr ? operation(serial, *argument) : ERROR_INVALID_PARAMETER;
  });
}

}  // namespace

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD)
{
  return callPort(port, [&](cSerialPortModel& serial) { return serial.setQueueSizes(inQueue); });
}

BOOL GetCommState(HANDLE port, LPDCB settings)
{
  return callPortWith<DCB>(port, settings, [](cSerialPortModel& serial, DCB& out) { return serial.getState(out); });
}

BOOL SetCommState(HANDLE port, LPDCB settings)
{
  return callPortWith<DCB>(port, settings, [](cSerialPortModel& serial, DCB& in) { return serial.setState(in); });
}

BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts)
{
  return callPortWith<COMMTIMEOUTS>(port, timeouts,
                                    [](cSerialPortModel& serial, COMMTIMEOUTS& out) { return serial.getTimeouts(out); });
}

BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts)
{
  return callPortWith<COMMTIMEOUTS>(port, timeouts,
                                    [](cSerialPortModel& serial, COMMTIMEOUTS& in) { return serial.setTimeouts(in); });
}

BOOL SetCommMask(HANDLE port, DWORD mask)
{
  return callPort(port, [&](cSerialPortModel& serial) { return serial.setMask(mask); });
}

BOOL GetCommMask(HANDLE port, LPDWORD mask)
{
  return callPortWith<DWORD>(port, mask, [](cSerialPortModel& serial, DWORD& out) { return serial.getMask(out); });
}

BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED)
{
  return callPortWith<DWORD>(port, events, [](cSerialPortModel& serial, DWORD& out) { return serial.waitEvent(out); });
}

BOOL PurgeComm(HANDLE port, DWORD flags)
{
  return callPort(port, [&](cSerialPortModel& serial) { return serial.purge(flags); });
}

BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status)
{
  return callPort(port, [&](cSerialPortModel& serial) {
    // The model always gets a variable for the flags, which lets the caller pass null for errors.
    DWORD flags = 0;
    const DWORD result = serial.clearError(flags, status);
    // Written whatever the result is, so a failing clearError still overwrites the caller's flags.
    if (errors != nullptr) *errors = flags;
    return result;
  });
}

BOOL GetCommModemStatus(HANDLE port, LPDWORD status)
{
  return callPortWith<DWORD>(port, status, [](cSerialPortModel& serial, DWORD& out) { return serial.modemStatus(out); });
}
