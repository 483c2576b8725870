// The controller's life, its public operations and the state they share with the worker.
#include "connectivity/bluetooth/cBtConnCtrl2.h"

#include "app/log/sdlog.h"
#include "connectivity/bluetooth/bt_volume_keys.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"

#include <utility>

namespace {

constexpr char kSource[] = ".\\hardware\\bluetooth\\cBtConnCtrl2";
constexpr int kSourceLine = 142;
constexpr uint32_t kOffLimitMs = 15000;
constexpr uint32_t kOffPollMs = 100;

}  // namespace

cBtConnCtrl2& cBtConnCtrl2::getInstance()
{
  // Built on the first call and shared from then on; the hasModule call logs a missing module
  // right away.
  static cBtConnCtrl2 instance(bt_board());
  instance.hasModule("cBtConnCtrl2::getInstance");
  return instance;
}

cBtConnCtrl2::cBtConnCtrl2(cBtBoard& board) : m_board(board)
{
  // A manual-reset event, initially unsignalled: once set it stays set until something resets it.
  m_hWakeEvent = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

cBtConnCtrl2::~cBtConnCtrl2()
{
  // The worker runs on this object, so it has to end before the event and the port it may use are
  // closed.
  stopWorkerThread();
  if (m_hWakeEvent != nullptr) CloseHandle(m_hWakeEvent);
  m_Serial.ClosePort();
}

const char* cBtConnCtrl2::stateName(int state)
{
  switch (state) {
  case eStNotPowered:
    return "eStNotPowered";
  case eStBusy:
    return "eStBusy";
  case eStReady:
    return "eStReady";
  case eStConnected:
    return "eStConnected";
  case eStFatalError:
    return "eStFatalError";
  case eStNoChange:
    return "eStNoChange";
  default:
    return "enState_t?";
  }
}

bool cBtConnCtrl2::hasModule(const char* operation)
{
  if (m_board.boardKind() == cBtBoard::kKindWithModule) return true;
  // The exchange lets only the first failing call log, whichever operation that is, so polling
  // callers don't fill the log.
  if (!m_unavailableLogged.exchange(true)) sdlog_message("%s: Bluetooth hardware is not available", operation);
  return false;
}

bool cBtConnCtrl2::StartWorker()
{
  if (!hasModule("cBtConnCtrl2::StartWorker")) return false;
  std::lock_guard<std::mutex> guard(m_threadLock);
  // The handle is non-null from a successful start until stopWorkerThread has waited the thread
  // out, so two workers never run on one object.
  if (m_hThread != nullptr) return true;
  m_stopRequest = false;
  // The promise and its future must be ready before the thread exists, because the new worker may
  // fulfil it at once. Replacing a promise that was never fulfilled also releases those still
  // waiting on its future.
  m_workerReset = std::promise<void>();
  std::shared_future<void> reset = m_workerReset.get_future().share();
  DWORD threadId = 0;
  m_hThread = CreateThread(nullptr, 0, &cBtConnCtrl2::workerProc, this, 0, &threadId);
  if (m_hThread == nullptr) {
    sdlog_win32_error(0, "cBtConnCtrl2::StartWorker", __LINE__, "CreateThread");
    return false;
  }
  ThrLedgerRegisterThread(kSource, kSourceLine, "btconnctrl2", threadId);
  // The worker's reset (the module's power-down settle) clears the wish: a wish posted before
  // it would be lost, so wishes wait for it, while the start goes on at once.
  std::lock_guard<std::mutex> resetGuard(m_resetLock);
  m_workerResetDone = std::move(reset);
  return true;
}

void cBtConnCtrl2::awaitWorkerReset()
{
  std::shared_future<void> reset;
  {
    // The future is copied under the lock but waited on outside it, so a slow reset doesn't block
    // StartWorker. Before any start the future is invalid and there is nothing to wait for.
    std::lock_guard<std::mutex> guard(m_resetLock);
    reset = m_workerResetDone;
  }
  if (reset.valid()) reset.wait();
}

void cBtConnCtrl2::StopWorker()
{
  stopWorkerThread();
}

void cBtConnCtrl2::stopWorkerThread()
{
  std::lock_guard<std::mutex> guard(m_threadLock);
  if (m_hThread == nullptr) return;
  // The request is set before the event, so a worker woken by it finds the request. The thread
  // lock is held until the thread has ended, which keeps a concurrent StartWorker out. Calling
  // this from the worker itself would wait forever.
  m_stopRequest = true;
  SetEvent(m_hWakeEvent);
  WaitForSingleObject(m_hThread, INFINITE);
  CloseHandle(m_hThread);
  m_hThread = nullptr;
}

void cBtConnCtrl2::setState(enState_t state)
{
  // The lock is recursive because callers such as setWanted already hold it here.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  sdlog_message("cBtConnCtrl2 State %s -> %s", stateName(m_state), stateName(state));
  m_state = state;
}

enState_t cBtConnCtrl2::state(BtDeviceRecord* connected)
{
  if (!hasModule("cBtConnCtrl2::state")) return eStNotPowered;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Connected is derived from eStReady plus a live link. In the other cases the caller's record is
  // left untouched.
  if (m_state != eStReady || !m_linkUp) return m_state;
  if (connected != nullptr) *connected = m_connectedDevice;
  return eStConnected;
}

void cBtConnCtrl2::setWanted(eBtWanted wanted, const BtDeviceRecord* device)
{
  if (!hasModule("cBtConnCtrl2::setWanted")) return;
  sdlog_message("%s: 0x%2.2x", "cBtConnCtrl2::setWanted", unsigned(wanted));
  // This wait comes before taking m_lock, so other threads can use the controller's state
  // meanwhile.
  awaitWorkerReset();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // Repeating the current wish changes nothing: state, target device and link report all stay.
  if (wanted == m_wanted) return;
  m_wanted = wanted;
  clearLinkReport();
  setState(eStBusy);
  if (device != nullptr) {
    m_targetDevice = *device;
    m_connectedDevice = BtDeviceRecord{};
  }
  // A new wish invalidates the last scan's list, so audioBtGetDevicesList returns false until the
  // flag is set again.
  m_devicesReady = false;
}

void cBtConnCtrl2::audioBtScan(bool scan)
{
  // Ending a scan is posted as a disconnect wish, not as a power-off.
  setWanted(scan ? eBtWantScan : eBtWantDisconnect);
}

void cBtConnCtrl2::audioBtConnectTo(const BtDeviceRecord& device)
{
  if (!hasModule("cBtConnCtrl2::audioBtConnectTo")) return;
  sdlog_message("%s", "cBtConnCtrl2::audioBtConnectTo");
  setWanted(eBtWantConnect, &device);
}

void cBtConnCtrl2::audioBtOff()
{
  if (!hasModule("cBtConnCtrl2::audioBtOff")) return;
  sdlog_message("%s+", "cBtConnCtrl2::audioBtOff");
  setWanted(eBtWantOff);
  const uint32_t start = GetTickCount();
  bool timedOut = false;
  // No lock is held across the loop, so the worker can move the state on. The caller also reads
  // the port itself on each round, about 150 rounds at most with 100 ms sleeps.
  while (state() != eStNotPowered) {
    poll();
    if (GetTickCount() - start > kOffLimitMs) {
      timedOut = true;
      break;
    }
    Sleep(kOffPollMs);
  }
  if (timedOut) {
    sdlog_error("%s: timeout, state=%s", "cBtConnCtrl2::audioBtOff", stateName(state()));
    setUnpoweredAfterTimeout();
  }
  sdlog_message("%s-", "cBtConnCtrl2::audioBtOff");
}

void cBtConnCtrl2::setUnpoweredAfterTimeout()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // The wish is set to off again because another thread may have posted a different one during the
  // wait. Wish, flags and state change under one lock, so no reader sees them half updated.
  m_wanted = eBtWantOff;
  clearLinkReport();
  m_powered = false;
  m_linkUp = false;
  setState(eStNotPowered);
}

bool cBtConnCtrl2::audioBtGetDevicesList(std::vector<BtDeviceRecord>& devices)
{
  if (!hasModule("cBtConnCtrl2::audioBtGetDevicesList")) return false;
  sdlog_message("%s", "cBtConnCtrl2::audioBtGetDevicesList");
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // False means no finished list yet and leaves the caller's vector alone; an empty list with true
  // is a valid result.
  if (!m_devicesReady) return false;
  devices = m_devices;
  return true;
}

std::optional<BtDeviceRecord> cBtConnCtrl2::lastBtDevice()
{
  if (!hasModule("cBtConnCtrl2::lastBtDevice")) return std::nullopt;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (!m_lastDeviceValid) return std::nullopt;
  return m_lastDevice;
}

bool cBtConnCtrl2::lastBtDeviceValid()
{
  if (!hasModule("cBtConnCtrl2::lastBtDeviceValid")) return false;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_lastDeviceValid;
}

int cBtConnCtrl2::GetButton()
{
  if (!hasModule("cBtConnCtrl2::GetButton")) return kBtNoButton;
  int button = kBtNoButton;
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state == eStReady && m_linkUp && m_button != kBtNoButton) {
      button = m_button;
      sdlog_message("GetButton");
    }
    // A lost link outranks a waiting key: the key is discarded and the loss is returned once.
    if (m_linkLost) {
      m_linkLost = false;
      m_button = kBtNoButton;
      return kBtLinkLostButton;
    }
    // A key that came while no link was up is dropped with the rest.
    m_button = kBtNoButton;
  }
  // The volume step reaches the codec, so it runs outside the lock.
  if (button != kBtNoButton && bt_volume_key(button)) return kBtNoButton;
  return button;
}

eBtLinkReport cBtConnCtrl2::takeLinkReport()
{
  if (!hasModule("cBtConnCtrl2::takeLinkReport")) return eBtLinkReportNone;
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return std::exchange(m_linkReport, eBtLinkReportNone);
}

void cBtConnCtrl2::clearLinkReport()
{
  // Takes no lock itself; both callers shown here hold m_lock.
  m_linkedThisWish = false;
  m_reconnectFailed = false;
  m_linkReport = eBtLinkReportNone;
  m_linkLost = false;
}

void cBtConnCtrl2::poll()
{
  if (!hasModule("cBtConnCtrl2::poll")) return;
  readSerial();
}

void cBtConnCtrl2::bt_Serial_clb(const uint8_t* data, size_t length)
{
  // The lock covers the whole chunk, and being recursive it may be taken again by code the
  // receiver runs on this thread.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_receiver.bt_Serial_clb(data, length);
}
