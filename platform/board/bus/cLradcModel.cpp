// The simulated LRADC sample queue.
#include "platform/board/bus/cLradcModel.h"

#include <cstring>

DWORD cLradcModel::ioControl(DWORD code, void* in, DWORD, void* out, DWORD outSize, DWORD& returned)
{
  returned = 0;
  // The block comes as the input pointer with an input length of 0.
  if (in == nullptr) return ERROR_INVALID_PARAMETER;
  LRADC_PARAMS params;
  // The input length is ignored, so the caller must supply a full LRADC_PARAMS: all 64 bytes are
  // copied, whichever fields the control uses.
  memcpy(&params, in, sizeof params);
  std::lock_guard<std::mutex> guard(m_lock);
  // Logged ahead of the fault, so controls that were made to fail appear in calls() too.
  m_calls.push_back(sCall{code, params});
  const DWORD fault = m_faults.take();
  if (fault != ERROR_SUCCESS) return fault;
  switch (code) {
  case LRADC_IOCTL_GET_VALUE: {
    // Checked before the queue is touched, so a refused read does not lose a sample.
    if (out == nullptr || outSize < sizeof(uint16_t)) return ERROR_INSUFFICIENT_BUFFER;
    sChannel& channel = m_channels[params.channel];
    // With 100 and 200 queued, three reads give 100, 200 and 200; a channel that was never filled
    // reads 0.
    if (!channel.queued.empty()) {
      channel.last = channel.queued.front();
      channel.queued.pop_front();
    }
    memcpy(out, &channel.last, sizeof channel.last);
    returned = sizeof channel.last;
    return ERROR_SUCCESS;
  }
  case LRADC_IOCTL_CHECK_CHANNEL:
    // Looks at the queue alone, so it can answer not ready while a read would still succeed with
    // the last sample.
    return m_channels[params.channel].queued.empty() ? ERROR_NOT_READY : ERROR_SUCCESS;
  case LRADC_IOCTL_CONFIGURE_CHANNEL:
  case LRADC_IOCTL_CONTROL_2C:
  case LRADC_IOCTL_CONTROL_30:
  case LRADC_IOCTL_CONTROL_34:
  case LRADC_IOCTL_CONTROL_38:
  case LRADC_IOCTL_CONTROL_4C:
    return ERROR_SUCCESS;
  default:
    return ERROR_NOT_SUPPORTED;
  }
}

void cLradcModel::queueSample(uint32_t channel, uint16_t sample)
{
  std::lock_guard<std::mutex> guard(m_lock);
  m_channels[channel].queued.push_back(sample);
}

std::vector<cLradcModel::sCall> cLradcModel::calls() const
{
  std::lock_guard<std::mutex> guard(m_lock);
  return m_calls;
}
