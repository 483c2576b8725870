// The NFC reader of kind-320 boards: the controller on the shared I2C bus run in reader mode
// by our NCI library. Its discovery thread "boardctl:nfc" waits for a tag, reports it
// (event 0), hands on its NDEF message (event 1), then waits until the tag is taken away
// (event 2) and polls again. Start and Stop are called from the exports' thread.
#pragma once

#include "boardctl/boardctl/boardctl.h"
#include "platform/nci/nci.h"
#include "platform/wince/wintypes.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class Cnfc {
public:
  Cnfc();
  // Stops the reader.
  ~Cnfc();
  Cnfc(const Cnfc&) = delete;
  Cnfc& operator=(const Cnfc&) = delete;

  // Powers and configures the controller and starts the discovery thread; true when it runs
  // (also when it already ran). A null callback is refused.
  bool Start(NFC_TAG_CALLBACK callback);

  // Ends the discovery thread and powers the controller down.
  void Stop();

  // Waits up to ms on the stop event; whether a stop was asked for. The transport's waits
  // give up on it.
  bool stopRequested(DWORD ms) const;

private:
  static DWORD nfc_DiscoveryThreadProc(LPVOID self);
  void discover();
  bool connectController();

  std::mutex m_lock;
  const HANDLE m_hStopEvent;
  std::atomic<NFC_TAG_CALLBACK> m_callback{nullptr};
  NxpNci_RfIntf m_RfInterface{};
  const uint32_t m_mode = NXPNCI_MODE_RW;
  HANDLE m_hThread = nullptr;
};

// Reads one activated tag (and the others of the field after it), reports it and waits until
// it is gone.
void task_nfc_reader(const Cnfc& nfc, NxpNci_RfIntf& record, NFC_TAG_CALLBACK callback);

// Logs what the record tells of the tag (level 5).
void nfc_PrintCardInfo(const NxpNci_RfIntf& record);
