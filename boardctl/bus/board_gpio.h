// Pin operations on the GPIO driver "GPI1:" by pin number, and the one process-wide GPIO
// handle the library opens at load. Every operation answers false (last error 6) on an
// invalid handle.
#pragma once

#include "platform/wince/wintypes.h"

// Opens "GPI1:" as the process-wide GPIO handle; false (handle invalid) when it cannot.
bool gpio_handle_open();

// Closes the process-wide GPIO handle; it is invalid afterwards.
void gpio_handle_close();

// The process-wide GPIO handle, INVALID_HANDLE_VALUE while it is not open.
HANDLE gpio_handle();

// The control under every pin operation: code with the pin as 4-byte input and an optional
// output buffer. FALSE with last error 6 on an invalid handle.
BOOL GpioIoctl(HANDLE gpio, DWORD code, DWORD pin, void* out, DWORD outSize);

// Drives the pin high.
BOOL GpioSetPin(HANDLE gpio, DWORD pin);

// Drives the pin low.
BOOL GpioClearPin(HANDLE gpio, DWORD pin);

// The pin's level (0 or 1); 0 also when the read failed.
DWORD GpioReadPin(HANDLE gpio, DWORD pin);

// Reads the pin's level into *level; FALSE on failure, with last error 87 for a null level.
BOOL GpioReadPinEx(HANDLE gpio, DWORD pin, DWORD* level);

// Configures the pin as an output.
BOOL GpioMakeOutput(HANDLE gpio, DWORD pin);

// Configures the pin as an input.
BOOL GpioMakeInput(HANDLE gpio, DWORD pin);
