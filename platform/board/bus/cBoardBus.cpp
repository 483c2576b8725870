// Registration of the simulated bus devices.
#include "platform/board/bus/cBoardBus.h"

#include "platform/wince/wince.h"

namespace {

// Bound on the abandoning thread's life; it only takes a mutex that nobody should hold long.
constexpr DWORD kAbandonWaitMs = 10000;

DWORD takeBusAndEnd(LPVOID)
{
  HANDLE mutex = CreateMutex(nullptr, FALSE, L"SOFTWARE/VOCAMOR/I2C");
  if (mutex == nullptr) return 1;
  const DWORD wr = WaitForSingleObject(mutex, kAbandonWaitMs);
  CloseHandle(mutex);
  // Returning while owning the mutex abandons it.
  return wr == WAIT_OBJECT_0 || wr == WAIT_ABANDONED ? 0 : 1;
}

} // namespace

cBoardBus::cBoardBus()
{
  wince_register_device(L"GPI1:", [gpio = m_gpio] { return gpio; });
  wince_register_device(L"I2C1:", [i2c = m_i2c] { return i2c; });
  wince_register_device(L"LDC1:", [lradc = m_lradc] { return lradc; });
}

cBoardBus::~cBoardBus()
{
  wince_unregister_device(L"GPI1:");
  wince_unregister_device(L"I2C1:");
  wince_unregister_device(L"LDC1:");
}

bool cBoardBus::abandonBusOwner()
{
  HANDLE thread = CreateThread(nullptr, 0, &takeBusAndEnd, nullptr, 0, nullptr);
  if (thread == nullptr) return false;
  const bool ended = WaitForSingleObject(thread, 2 * kAbandonWaitMs) == WAIT_OBJECT_0;
  DWORD code = 1;
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);
  return ended && code == 0;
}
