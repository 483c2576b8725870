// The simulated GPIO lines.
#include "platform/board/bus/cGpioModel.h"

#include "platform/board/bus/gpio_driver.h"

#include <cstring>

// Changes or reads one line under m_lock, but calls observers only after the lock is released:
// m_lock is not recursive, so an observer calling level() or setLevel() from inside it would
// deadlock.
DWORD cGpioModel::ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned)
{
  returned = 0;
  if (in == nullptr || inSize < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  DWORD pin = 0;
  memcpy(&pin, in, sizeof pin);
  // -1 means there is no level change to report; 0 or 1 is the new level to pass to observers.
  int changedTo = -1;
  DWORD result = ERROR_SUCCESS;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Logged before the fault is taken, so calls() also shows controls that were made to fail. A
    // control with a missing or short input has already returned and is not logged.
    m_calls.push_back(sCall{code, pin});
    const DWORD fault = m_faults.take();
    if (fault != ERROR_SUCCESS) return fault;
    // The first control for a pin creates its line, at level 0 with no direction.
    sLine& line = m_lines[pin];
    switch (code) {
    case GPIO_IOCTL_SET_PIN:
    case GPIO_IOCTL_CLEAR_PIN: {
      const int level = code == GPIO_IOCTL_SET_PIN ? 1 : 0;
      // Setting a line that is already high reports nothing; observers hear of transitions, not of
      // controls.
      if (line.level != level) changedTo = level;
      line.level = level;
      break;
    }
    case GPIO_IOCTL_READ_PIN: {
      if (out == nullptr || outSize < sizeof(DWORD)) return ERROR_INSUFFICIENT_BUFFER;
      const DWORD word = static_cast<DWORD>(line.level);
      memcpy(out, &word, sizeof word);
      returned = sizeof word;
      break;
    }
    case GPIO_IOCTL_MAKE_OUTPUT:
      line.direction = eDirectionOutput;
      break;
    case GPIO_IOCTL_MAKE_INPUT:
      line.direction = eDirectionInput;
      break;
    default:
      result = ERROR_NOT_SUPPORTED;
    }
  }
  if (changedTo >= 0) notify(pin, changedTo);
  return result;
}

void cGpioModel::setLevel(DWORD pin, int level)
{
  const int normalised = level != 0 ? 1 : 0;
  if (change(pin, normalised)) notify(pin, normalised);
}

bool cGpioModel::change(DWORD pin, int level)
{
  std::lock_guard<std::mutex> guard(m_lock);
  sLine& line = m_lines[pin];
  const bool changed = line.level != level;
  line.level = level;
  return changed;
}

void cGpioModel::notify(DWORD pin, int level)
{
  std::lock_guard<std::recursive_mutex> guard(m_observerLock);
  for (const auto& [id, observer] : m_observers) observer(pin, level);
}

int cGpioModel::addPinObserver(PinObserver observer)
{
  std::lock_guard<std::recursive_mutex> guard(m_observerLock);
  // Ids rise from 1 and are not reused after a removal, so a stale id cannot remove a later
  // observer. The map's key order also makes notify() call observers in the order they were added.
  const int id = m_nextObserver++;
  m_observers.emplace(id, std::move(observer));
  return id;
}

void cGpioModel::removePinObserver(int id)
{
  std::lock_guard<std::recursive_mutex> guard(m_observerLock);
  m_observers.erase(id);
}

int cGpioModel::level(DWORD pin) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  // Looked up with find, because operator[] would add a line for a pin that was merely asked
  // about.
  const auto it = m_lines.find(pin);
  return it == m_lines.end() ? 0 : it->second.level;
}

cGpioModel::eDirection cGpioModel::direction(DWORD pin) const
{
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_lines.find(pin);
  return it == m_lines.end() ? eDirectionUnset : it->second.direction;
}

std::vector<cGpioModel::sCall> cGpioModel::calls() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}
