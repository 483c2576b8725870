// The host's four long-operation callbacks, registered once at the host's start-up, and the
// trampolines through which a conversion reaches them. Every trampoline falls back to doing
// nothing while its callback is missing, so a host that registered nothing still converts.
#pragma once

#include "txtextract/txtextract.h"

// The host's handle of a new operation; 0 without a start callback.
void* HostLongOperationStart();

// Progress: position out of maximum, or position as the percentage when maximum is 0.
void HostLongOperationCb(void* handle, unsigned position, unsigned maximum);

// Ends the operation that `handle` names.
void HostLongOperationStop(void* handle);

// Non-zero when the user asked to cancel an operation of `kind`; 0 without a callback.
int HostCheckKeyboardBreak(int kind);

// One long operation of a conversion: started at construction, stopped exactly once when the
// object goes, on every way out of the conversion.
class cHostLongOperation {
public:
  cHostLongOperation();
  ~cHostLongOperation();
  cHostLongOperation(const cHostLongOperation&) = delete;
  cHostLongOperation& operator=(const cHostLongOperation&) = delete;

  void progress(unsigned position, unsigned maximum) const;

private:
  void* m_handle;
};
