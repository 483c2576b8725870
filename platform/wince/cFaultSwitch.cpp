// The fail-next switch of the simulator's models.
#include "platform/wince/cFaultSwitch.h"

// Arming again replaces what was left of the earlier arming.
void cFaultSwitch::failNext(DWORD error, unsigned count, unsigned skip)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_error = error;
  m_count = count;
  m_skip = skip;
}

// After failNext(error, 2, 1) the calls give ERROR_SUCCESS, error, error, ERROR_SUCCESS.
DWORD cFaultSwitch::take()
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_count == 0) return ERROR_SUCCESS;
  if (m_skip > 0) {
    --m_skip;
    return ERROR_SUCCESS;
  }
  --m_count;
  return m_error;
}
