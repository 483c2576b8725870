// The transport our NCI library runs on. The library calls these; whoever links the library
// defines them (boardctl, over its GPIO pins and the shared I2C bus). Every call with a handle
// runs while the calling thread owns the bus, taken with TmlBusOpen and given back with
// TmlBusClose; the waits for the controller's IRQ pin give up when the owner asks to stop.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>

// Powers the controller up (VEN low, then high); FALSE when the pins cannot be driven.
BOOL TmlPowerUp();

// Powers the controller down (VEN low).
void TmlPowerDown();

// Takes the bus for the controller; INVALID_HANDLE_VALUE when it could not be had. Nested
// opens by the owning thread give the same handle.
HANDLE TmlBusOpen(const char* callerName, unsigned callerLine);

// Gives back one TmlBusOpen of the calling thread.
void TmlBusClose(const char* callerName, unsigned callerLine);

// Writes one NCI packet (up to three attempts); *written is length on success, else 0.
BOOL TmlWrite(HANDLE bus, const uint8_t* bytes, DWORD length, DWORD* written);

// Reads length bytes of what the controller has for the host.
BOOL TmlI2cRead(HANDLE bus, uint8_t* buffer, DWORD length);

// Waits for the IRQ pin (timeoutMs 0: without limit), then reads one packet; *count is the
// packet's size, or 0 when the wait gave up, the read failed or the packet does not fit.
void TmlReadWaitIrq(HANDLE bus, uint8_t* buffer, DWORD bufferLength, DWORD* count, DWORD timeoutMs);

// Waits for the IRQ pin without the bus (timeoutMs 0: without limit); FALSE when the wait gave
// up. Lets the library wait for a tag without keeping the codec, tuner and gauge off the bus.
BOOL TmlWaitIrq(DWORD timeoutMs);
