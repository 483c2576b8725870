// Events: manual-reset (stay signalled until reset) and auto-reset (a wait that ends on
// it resets it, so one signal releases one waiter), optionally named so that other code
// reaches the same event by its name, each with a 32-bit data word that a setter can leave
// for the waiter.
#pragma once

#include "platform/wince/wintypes.h"

#include <optional>

// A new event, or the existing one of that name (then last error ERROR_ALREADY_EXISTS and the
// reset kind and initial state given are ignored); null with the last error on failure.
HANDLE CreateEvent(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCWSTR name);

// Signals the event; FALSE with ERROR_INVALID_HANDLE when the handle names no event.
BOOL SetEvent(HANDLE event);

// Clears the event's signal.
BOOL ResetEvent(HANDLE event);

// Stores the event's data word, seen through every handle of the event.
BOOL SetEventData(HANDLE event, DWORD data);

// The event's data word; 0 with ERROR_INVALID_HANDLE when the handle names no event.
DWORD GetEventData(HANDLE event);

// Signals the event of that name once, as a driver's interrupt does, leaving the data word
// first when one is given; while nobody holds the name, nobody hears it.
void wince_signal_named_event(LPCWSTR name, std::optional<DWORD> data = std::nullopt);
