// The simulated GPIO lines.
#include "platform/board/bus/cGpioModel.h"

#include "platform/board/bus/gpio_driver.h"

#include <cstring>

DWORD cGpioModel::ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned)
{
  returned = 0;
  if (in == nullptr || inSize < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
  DWORD pin = 0;
  memcpy(&pin, in, sizeof pin);
  std::lock_guard<std::mutex> guard(m_lock);
  m_calls.push_back(sCall{code, pin});
  const DWORD fault = m_faults.take();
  if (fault != ERROR_SUCCESS) return fault;
  sLine& line = m_lines[pin];
  switch (code) {
  case GPIO_IOCTL_SET_PIN:
    line.level = 1;
    return ERROR_SUCCESS;
  case GPIO_IOCTL_CLEAR_PIN:
    line.level = 0;
    return ERROR_SUCCESS;
  case GPIO_IOCTL_READ_PIN: {
    if (out == nullptr || outSize < sizeof(DWORD)) return ERROR_INSUFFICIENT_BUFFER;
    const DWORD word = static_cast<DWORD>(line.level);
    memcpy(out, &word, sizeof word);
    returned = sizeof word;
    return ERROR_SUCCESS;
  }
  case GPIO_IOCTL_MAKE_OUTPUT:
    line.direction = eDirectionOutput;
    return ERROR_SUCCESS;
  case GPIO_IOCTL_MAKE_INPUT:
    line.direction = eDirectionInput;
    return ERROR_SUCCESS;
  default:
    return ERROR_NOT_SUPPORTED;
  }
}

void cGpioModel::setLevel(DWORD pin, int level)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_lines[pin].level = level != 0 ? 1 : 0;
}

int cGpioModel::level(DWORD pin) const
{
  std::lock_guard<std::mutex> guard(m_lock);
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
