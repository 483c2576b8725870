// What the program lends txtextract for its long conversions: start, progress and end of an
// operation made audible by a progress loop, and the question whether a pending key cancels it.
// Exported by name so that txtextract receives them at start-up.
#pragma once

#define LONGOP_EXPORT __attribute__((visibility("default")))

extern "C" {

// Starts an audible operation; the handle the other calls take (the argument is unused).
LONGOP_EXPORT void* LongOperationStart(void* unused);
// Progress: position as a percentage when maximum is 0, else position x 100 / maximum.
LONGOP_EXPORT int LongOperationCb(void* handle, unsigned position, unsigned maximum);
// Ends the operation and frees the handle; a null handle does nothing.
LONGOP_EXPORT void LongOperationStop(void* handle);
// 1 when the pending key cancels an operation of `kind`; the key stays pending.
LONGOP_EXPORT int CheckKeyboardBreak(int kind);
}

// Speaks percent x 100 / divisor and the per-cent word; the loop's progress report.
void LongOperationSayPercent(unsigned percent, unsigned divisor);

// The report method and the last percentage of an operation; for logs and tests.
int long_operation_method(void* handle);
int long_operation_percent(void* handle);
