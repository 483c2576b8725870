// The simulated LRADC driver behind "LDC1:": each channel has a queue of samples the
// simulator fills; a read takes the next one (the last one again when none is queued) and
// the check answers whether one is queued. Every control is logged with its parameter block.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/board/bus/lradc_driver.h"
#include "platform/wince/cDeviceModel.h"

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <vector>

class cLradcModel : public cDeviceModel {
public:
  // One control as received: its code and a copy of the parameter block.
  struct sCall {
    DWORD code;
    LRADC_PARAMS params;
  };

  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override;

  // Queues a sample for the channel.
  void queueSample(uint32_t channel, uint16_t sample);

  // Every control received so far, in order.
  std::vector<sCall> calls() const;

  // Makes the next controls fail.
  cFaultSwitch& faults() { return m_faults; }

private:
  struct sChannel {
    std::deque<uint16_t> queued;
    uint16_t last = 0;
  };

  mutable std::mutex m_lock;
  std::map<uint32_t, sChannel> m_channels;
  std::vector<sCall> m_calls;
  cFaultSwitch m_faults;
};
