// The simulated SD card behind its disk device name: answers the storage-identification
// control (the size needed first, then the answer) and can be told to fail or to answer
// with offsets that point outside the answer.
#pragma once

#include "platform/wince/cFaultSwitch.h"
#include "platform/wince/cDeviceModel.h"

#include <string>

struct sSdIdentity {
  std::string manufacturerId = "SDSimMaker";
  std::string serialNumber = "0000000001";
  DWORD flags = 0;            // MANUFACTUREID_INVALID, SERIALNUM_INVALID
  bool offsetsOutside = false;  // a broken driver: both offsets past the answer's end
};

class cSdCardModel : public cDeviceModel {
public:
  explicit cSdCardModel(sSdIdentity identity) : m_identity(std::move(identity)) {}

  DWORD open(DWORD access, DWORD shareMode) override;
  DWORD ioControl(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override;

  // Faults of the open and of the control.
  cFaultSwitch& openFaults() { return m_openFaults; }
  cFaultSwitch& controlFaults() { return m_controlFaults; }

private:
  const sSdIdentity m_identity;
  cFaultSwitch m_openFaults;
  cFaultSwitch m_controlFaults;
};
