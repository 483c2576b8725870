// A model's "fail the next operations" switch: tests arm it with an error, a count and the
// number of operations to let pass first; then each operation that consults it fails with
// that error until the count is used up.
#pragma once

#include "platform/wince/wintypes.h"

#include <mutex>

class cFaultSwitch {
public:
  // Lets `skip` operations pass, then makes `count` operations fail with `error`.
  void failNext(DWORD error, unsigned count = 1, unsigned skip = 0);

  // ERROR_SUCCESS, or the armed error (using up one of the count).
  DWORD take();

private:
  std::mutex m_lock;
  DWORD m_error = ERROR_SUCCESS;
  unsigned m_count = 0;
  unsigned m_skip = 0;
};
