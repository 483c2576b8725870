// The reader object and its discovery thread.
#include "boardctl/nfc/Cnfc.h"

#include "boardctl/NfcLibrary/TML/tml_owner.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/nfc_ndef.h"
#include "platform/clock/clock.h"
#include "platform/nci/tml.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/wince.h"

namespace {

const uint8_t kTechnologies[] = {MODE_POLL | TECH_PASSIVE_NFCA, MODE_POLL | TECH_PASSIVE_NFCF,
                                 MODE_POLL | TECH_PASSIVE_NFCB, MODE_POLL | TECH_PASSIVE_15693};

constexpr DWORD kStopWaitMs = 1000;
// A pause after a failed wait for a tag, so a controller that keeps failing is not spun on.
constexpr DWORD kRetryPauseMs = 10;

} // namespace

Cnfc::Cnfc() : m_hStopEvent(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {}

Cnfc::~Cnfc()
{
  Stop();
  TmlClearOwner(this);
  if (m_hStopEvent != nullptr) CloseHandle(m_hStopEvent);
}

bool Cnfc::stopRequested(DWORD ms) const
{
  return WaitForSingleObject(m_hStopEvent, ms) == WAIT_OBJECT_0;
}

bool Cnfc::connectController()
{
  RW_NDEF_RegisterPullCallback(&nfc_NdefPullCallback);
  if (NxpNci_Connect() != NXPNCI_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_NFC, "NFC Error: cannot connect to NXPNCI device");
    return false;
  }
  if (NxpNci_ConfigureSettings() != NXPNCI_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_NFC, "NFC Error: cannot configure NXPNCI settings");
    return false;
  }
  Sleep(10);
  if (NxpNci_ConfigureMode(m_mode) != NXPNCI_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_NFC, "NFC Error: cannot configure NXPNCI");
    return false;
  }
  return true;
}

bool Cnfc::Start(NFC_TAG_CALLBACK callback)
{
  static const char* const kName = "Cnfc::Start";
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hThread != nullptr) return true;
  if (callback == nullptr || m_hStopEvent == nullptr) return false;
  TmlSetOwner(this);
  // Cleared before the first exchange: a stop left from the last run would make every wait
  // of the transport give up at once.
  ResetEvent(m_hStopEvent);
  if (TmlBusOpen(kName, __LINE__) == INVALID_HANDLE_VALUE) return false;
  if (!TmlPowerUp()) {
    TmlBusClose(kName, __LINE__);
    return false;
  }
  if (!connectController()) {
    TmlPowerDown();
    TmlBusClose(kName, __LINE__);
    return false;
  }
  TmlBusClose(kName, __LINE__);
  m_callback = callback;
  nfc_NdefSetSink(callback);
  DWORD threadId = 0;
  m_hThread = CreateThread(nullptr, 0, &Cnfc::nfc_DiscoveryThreadProc, this, 0, &threadId);
  if (m_hThread == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_NFC, "%s: CreateThread failed, error=%u", kName,
         static_cast<unsigned>(GetLastError()));
    TmlPowerDown();
    return false;
  }
  ThrLedgerRegisterThread(".\\boardctl\\nfc", 709, "boardctl:nfc", threadId);
  return true;
}

void Cnfc::Stop()
{
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_hStopEvent != nullptr) SetEvent(m_hStopEvent);
  if (m_hThread != nullptr) {
    // The thread must not outlive the object it runs on: after the bound it is waited for on.
    if (WaitForSingleObject(m_hThread, kStopWaitMs) == WAIT_TIMEOUT) {
      BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_NFC, "Cnfc::Stop: discovery thread still runs after %u ms",
           static_cast<unsigned>(kStopWaitMs));
      WaitForSingleObject(m_hThread, INFINITE);
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
  }
  TmlPowerDown();
}

DWORD Cnfc::nfc_DiscoveryThreadProc(LPVOID self)
{
  static_cast<Cnfc*>(self)->discover();
  return 0;
}

void Cnfc::discover()
{
  if (NxpNci_StartDiscovery(kTechnologies, sizeof kTechnologies) != NXPNCI_SUCCESS) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_NFC, "NFC Error: cannot start discovery");
    return;
  }
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "NFC: WAITING FOR DEVICE DISCOVERY");
  for (;;) {
    if (NxpNci_WaitForDiscoveryNotification(&m_RfInterface) != NXPNCI_SUCCESS) {
      if (stopRequested(kRetryPauseMs)) {
        BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "NFC: EXIT FROM DISCOVERY THREAD");
        return;
      }
      continue;
    }
    if (m_RfInterface.ModeTech > 0x0F) {
      BLOG(LOG_LEVEL_WARNING, LOG_PREFIX_NFC, "NFC: WRONG DISCOVERY");
    } else {
      task_nfc_reader(*this, m_RfInterface, m_callback.load());
    }
  }
}

void task_nfc_reader(const Cnfc& nfc, NxpNci_RfIntf& record, NFC_TAG_CALLBACK callback)
{
  static const char* const kName = "task_nfc_reader";
  for (;;) {
    nfc_PrintCardInfo(record);
    callback(0, &record);
    // A message cut off on an earlier tag must not be joined to this tag's.
    nfc_NdefReset();
    NxpNci_ProcessReaderMode(&record, READ_NDEF);
    if (record.MoreTags == 0 || nfc.stopRequested(0)) break;
    const HANDLE bus = TmlBusOpen(kName, __LINE__);
    if (bus == INVALID_HANDLE_VALUE) continue;
    const int next = NxpNci_ReaderActivateNext(bus, &record);
    TmlBusClose(kName, __LINE__);
    if (next != NXPNCI_SUCCESS) break;
  }
  NxpNci_ProcessReaderMode(&record, PRESENCE_CHECK);
  // A check ended by the stop is no removal: the tag may still lie there.
  if (nfc.stopRequested(0)) return;
  BLOG(LOG_LEVEL_INFO, LOG_PREFIX_NFC, "NFC:CARD REMOVED");
  callback(2, &record);
  NxpNci_StopDiscovery();
  while (NxpNci_StartDiscovery(kTechnologies, sizeof kTechnologies) != NXPNCI_SUCCESS) {
    if (nfc.stopRequested(kRetryPauseMs)) return;
  }
}
