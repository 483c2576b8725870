// The worker thread: module power, the enable pin, requests and their responses, and acting
// on the wanted command until the module matches it.
#include "connectivity/bluetooth/cBtConnCtrl2.h"

#include "app/log/sdlog.h"
#include "connectivity/bluetooth/bt_protocol.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/waits.h"

#include <algorithm>
#include <array>

namespace {

// Longest idle wait of the worker, and so the usual interval between its read passes and its
// checks of the wish.
constexpr uint32_t kSliceMs = 100;
constexpr uint32_t kEmptyReadPauseMs = 100;
constexpr uint32_t kStackLimitMs = 15000;
constexpr uint32_t kResponseLimitMs = 15000;
constexpr uint32_t kConnCompleteLimitMs = 30000;
constexpr uint32_t kResetPulseMs = 200;
constexpr uint32_t kPowerDownSettleMs = 300;
constexpr uint32_t kReflashStopSettleMs = 1000;
constexpr uint32_t kPinSettleMs = 1;

constexpr DWORD kLinkBaud = 115200;
constexpr BYTE kLinkDataBits = 8;

// The GPIO driver's codes (pin number as 4-byte input) and the module's enable/reset line.
constexpr DWORD kGpioDriveHigh = 1;
constexpr DWORD kGpioDriveLow = 2;
constexpr DWORD kGpioMakeOutput = 4;
constexpr DWORD kEnablePin = 42;

// Does nothing on a handle that failed to open, so callers need no check of their own; a failed
// driver call is logged and the sequence goes on.
void gpioPin(HANDLE gpio, DWORD code)
{
  if (gpio == INVALID_HANDLE_VALUE) return;
  DWORD pin = kEnablePin;
  if (!DeviceIoControl(gpio, code, &pin, sizeof pin, nullptr, 0, nullptr, nullptr)) {
    sdlog_win32_error(0, "cBtConnCtrl2::gpioPin", __LINE__, "DeviceIoControl");
  }
}

HANDLE openGpio()
{
  HANDLE gpio = CreateFile(L"GPI1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  gpioPin(gpio, kGpioMakeOutput);
  return gpio;
}

void closeGpio(HANDLE gpio)
{
  if (gpio != INVALID_HANDLE_VALUE) CloseHandle(gpio);
}

// The UART driver's DMA loses bytes of the module's bursts.
void disableUartDma()
{
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"Drivers\\BuiltIn\\COM2", 0, nullptr, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
    return;
  }
  const DWORD off = 0;
  RegSetValueEx(key, L"useDMA", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
  RegCloseKey(key);
}

}  // namespace

DWORD cBtConnCtrl2::workerProc(LPVOID self)
{
  return static_cast<cBtConnCtrl2*>(self)->worker();
}

DWORD cBtConnCtrl2::worker()
{
  if (m_board.boardKind() != cBtBoard::kKindWithModule) {
    // Released on this path too, or a caller waiting for the start-up reset would wait forever.
    m_workerReset.set_value();
    return 0;
  }
  sdlog_message("== BT WORKER STARTED ==");
  disableUartDma();
  PowerOff();
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    resetLink();
    m_wanted = eBtWantOff;
    clearLinkReport();
  }
  m_workerReset.set_value();
  for (;;) {
    const DWORD wait = WaitForSingleObject(m_hWakeEvent, kSliceMs);
    if (wait == WAIT_OBJECT_0) {
      // Reset before the wish is read, so a signal that comes while the worker is acting stays set
      // and starts the next round at once.
      ResetEvent(m_hWakeEvent);
    } else if (wait != WAIT_TIMEOUT) {
      sdlog_error("%s: wr = %u", "cBtConnCtrl2::worker", unsigned(GetLastError()));
      sdlog_message("%s: SetEnPin(false)", "cBtConnCtrl2::worker");
      SetEnPin(false);
      sdlog_message("== BT WORKER STOPPED ==");
      return DWORD(-1);
    }
    if (m_stopRequest) break;
    poll();
    doUserCommands();
  }
  // The link is closed while the port is still open, since SetEnPin(false) closes it. Stopping can
  // therefore take the whole response limit of 15 s if the module does not answer.
  if (m_linkUp) {
    _StartDisconnect();
    waitResponse();
    closeLink();
  }
  sdlog_message("%s: SetEnPin(false)", "cBtConnCtrl2::worker");
  SetEnPin(false);
  sdlog_message("== BT WORKER STOPPED BY CMD ==");
  return 0;
}

// Runs in every round, not once per wish, so each branch has to be cheap once its wish is met:
// _connect returns at once on a live link, a finished scan is not repeated, and _disconnect(false)
// sends nothing without a link. The same repetition retries whatever failed.
void cBtConnCtrl2::doUserCommands()
{
  if (m_wanted == eBtWantOff) {
    if (m_powered) {
      // Comes before PowerOff, which closes the port the request needs. It is forced, so the
      // request goes out even when no link is known.
      _disconnect(true);
      PowerOff();
    } else if (m_state != eStNotPowered) {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      m_linkUp = false;
      setState(eStNotPowered);
    }
    return;
  }
  // Also covers the start and a stack that never came up: power-cycle the module.
  if (!m_hciWorking) PowerOff();
  // A stack that is not working has just been through PowerOff, which clears m_powered, so it gets
  // a full restart here. If it fails to come up in time, the next round repeats the cycle.
  if (!m_powered) PowerOn();
  if (!waitStackWorking()) return;
  // Read afresh, because the wait above can last 15 s and the wish may have changed; an off wish
  // seen here is left to the next round.
  switch (m_wanted) {
  case eBtWantConnect:
    noteConnectOutcome(_connect());
    break;
  case eBtWantScan:
    if (!m_devicesReady) scanOnce();
    break;
  case eBtWantDisconnect:
    _disconnect(false);
    break;
  case eBtWantOff:
    break;
  }
}

// The flag is set by packets that readSerial itself hands on, so the loop has to keep reading. It
// sleeps only after an empty read, to drain bursts without delay. The unsigned subtraction
// survives the tick counter's wrap: from 0xFFFFFF00 to 0x00000100 gives 512 ms.
bool cBtConnCtrl2::waitStackWorking()
{
  const uint32_t start = GetTickCount();
  while (!m_hciWorking) {
    if (readSerial() == 0) Sleep(kEmptyReadPauseMs);
    if (GetTickCount() - start > kStackLimitMs) return false;
  }
  return true;
}

void cBtConnCtrl2::scanOnce()
{
  if (m_linkUp) {
    _StartDisconnect();
    waitResponse();
    closeLink();
  }
  _StartScan();
  // A failed scan is repeated in the next slice.
  m_devicesReady = waitResponse();
}

// Waits twice: up to 15 s for the module to answer the request, then up to 30 s for the event with
// the outcome. True means that a link is up, including one that already was.
bool cBtConnCtrl2::_connect()
{
  if (m_linkUp) return true;
  // Cleared before the request is sent: the completion event may already arrive inside
  // waitResponse, and clearing later would lose it.
  m_connStatus = 255;
  m_connComplete = false;
  m_connSuccess = false;
  _StartConnect();
  if (!waitResponse()) return false;
  const uint32_t start = GetTickCount();
  while (!m_connComplete) {
    if (readSerial() == 0) Sleep(kEmptyReadPauseMs);
    if (GetTickCount() - start > kConnCompleteLimitMs) {
      sdlog_error("%s: HCI connection complete timeout", "cBtConnCtrl2::_connect");
      m_linkUp = false;
      m_board.setMuteSpk(false);
      return false;
    }
  }
  m_linkUp = m_connSuccess.load();
  if (!m_linkUp) {
    sdlog_error("%s: HCI connection failed status=0x%2.2x", "cBtConnCtrl2::_connect", unsigned(m_connStatus));
  }
  return m_linkUp;
}

// Called after every attempt, including rounds that find the link still up. Example: linked, lost,
// two failed tries, linked again gives Lost at the first failure, nothing at the second, then
// Back. A loss mended by the first retry gives no report.
void cBtConnCtrl2::noteConnectOutcome(bool linked)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  // A wish posted while the attempt ran has started afresh.
  if (m_wanted != eBtWantConnect) return;
  if (linked) {
    if (m_reconnectFailed) m_linkReport = eBtLinkReportBack;
    m_reconnectFailed = false;
    m_linkedThisWish = true;
    return;
  }
  // The first connect of a wish is its caller's to report; a lost link is reported once
  // however often the worker tries again.
  if (!m_linkedThisWish || m_reconnectFailed) return;
  sdlog_message("%s: the link went down and a reconnect failed", "cBtConnCtrl2::noteConnectOutcome");
  m_reconnectFailed = true;
  m_linkReport = eBtLinkReportLost;
}

bool cBtConnCtrl2::_disconnect(bool force)
{
  if (!force && !m_linkUp) return true;
  _StartDisconnect();
  const bool done = waitResponse();
  closeLink();
  return done;
}

// Clears this side's view of the link whether or not the module confirmed, so a missing answer
// cannot leave the loudspeaker muted.
void cBtConnCtrl2::closeLink()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_linkUp = false;
  m_board.setMuteSpk(false);
  m_connectedDevice = BtDeviceRecord{};
}

// Sets eStReady on every outcome; only the return value tells success from a bad response or a
// time-out. Marking the time-out also stops ParseResponse from matching a late answer to this
// request.
bool cBtConnCtrl2::waitResponse()
{
  const uint32_t start = GetTickCount();
  while (m_response == eBtResponseWaiting) {
    if (readSerial() == 0) Sleep(kEmptyReadPauseMs);
    if (GetTickCount() - start > kResponseLimitMs) {
      m_response = eBtResponseTimedOut;
      setState(eStReady);
      return false;
    }
  }
  setState(eStReady);
  return m_response == eBtResponseDone;
}

void cBtConnCtrl2::sendRequest(const char* name, uint8_t opcode, uint8_t awaited, const uint8_t* payload,
                               uint16_t length)
{
  sdlog_message("%s", name);
  const std::vector<uint8_t> frame = bt_request_frame(opcode, payload, length);
  // Expectation and write share one lock with readSerial, so an answer cannot be parsed before
  // m_awaitedOpcode and m_response are set for it.
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_awaitedOpcode = awaited;
  m_response = eBtResponseWaiting;
  m_Serial.WriteData(frame.data(), DWORD(frame.size()));
}

void cBtConnCtrl2::_StartConnect()
{
  std::array<uint8_t, BtDeviceRecord::kAddressSize> address{};
  {
    // The address is copied under the lock, as a new wish may replace the target from another
    // thread.
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::copy(m_targetDevice.bytes, m_targetDevice.bytes + address.size(), address.begin());
  }
  sendRequest("cBtConnCtrl2::_StartConnect", kBtOpConnect, kBtOpConnect, address.data(), uint16_t(address.size()));
}

void cBtConnCtrl2::_StartDisconnect()
{
  sendRequest("cBtConnCtrl2::_StartDisconnect", kBtOpDisconnect, kBtOpDisconnect, nullptr, 0);
}

void cBtConnCtrl2::_StartScan()
{
  sendRequest("cBtConnCtrl2::_StartScan", kBtOpScan, kBtAwaitedScan, nullptr, 0);
}

void cBtConnCtrl2::PowerOn()
{
  {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    resetLink();
  }
  m_board.btPowerOn();
  setState(eStNotPowered);
  sdlog_message("%s: SetEnPin(true)", "cBtConnCtrl2::PowerOn");
  SetEnPin(true);
  m_powered = true;
}

// Goes down in the reverse order of PowerOn: port and enable pin first, then the supply. With
// m_hciWorking cleared, the next start has to wait for the stack again.
void cBtConnCtrl2::PowerOff()
{
  m_powered = false;
  m_hciWorking = false;
  sdlog_message("%s: SetEnPin(false)", "cBtConnCtrl2::PowerOff");
  SetEnPin(false);
  m_board.btPowerOff();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  resetLink();
}

// The caller holds the lock.
void cBtConnCtrl2::resetLink()
{
  m_connections = 0;
  m_scanResults.clear();
  m_awaitedOpcode = 0;
  m_response = eBtResponseWaiting;
  m_state = eStNotPowered;
  m_linkUp = false;
  m_connComplete = false;
  m_connSuccess = false;
  m_connStatus = 255;
}

// Switching on holds the pin low for 200 ms and opens the port only after releasing it; switching
// off closes the port before pulling the pin low. The lock is taken just around the port calls, so
// it is not held during the sleeps.
void cBtConnCtrl2::SetEnPin(bool on)
{
  HANDLE gpio = openGpio();
  if (on) {
    sdlog_message("BT RESET");
    gpioPin(gpio, kGpioDriveLow);
    Sleep(kResetPulseMs);
    gpioPin(gpio, kGpioDriveHigh);
    sdlog_message("BT NO RESET");
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_Serial.OpenPort(L"COM2:", 0, 0, false);
    m_Serial.SetLine(kLinkBaud, kLinkDataBits, NOPARITY, ONESTOPBIT);
    for (DWORD error = m_Serial.ClearError(); error != 0; error = m_Serial.ClearError()) {
      sdlog_message("m_Serial error after ON: %u", unsigned(error));
    }
  } else {
    {
      std::lock_guard<std::recursive_mutex> guard(m_lock);
      m_Serial.ClosePort();
    }
    gpioPin(gpio, kGpioDriveLow);
    sdlog_message("BT RESET");
    Sleep(kPowerDownSettleMs);
  }
  closeGpio(gpio);
}

// Reads until the port is empty: 5000 waiting bytes can take reads of 2048, 2048 and 904 and a
// last one of 0. Packets are acted on inside this call, under the lock, and the byte count tells
// waiting loops whether to pause.
size_t cBtConnCtrl2::readSerial()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  for (DWORD error = m_Serial.ClearError(); error != 0; error = m_Serial.ClearError()) {
    sdlog_message("m_Serial error detected %u", unsigned(error));
  }
  const bool handOn = m_board.boardKind() == cBtBoard::kKindWithModule;
  size_t total = 0;
  for (;;) {
    DWORD read = 0;
    m_Serial.ReadData(m_rxBuffer, sizeof m_rxBuffer, &read);
    if (read == 0) break;
    total += read;
    if (handOn) m_receiver.bt_Serial_clb(m_rxBuffer, read);
  }
  m_Serial.ClearError();
  return total;
}

void cBtConnCtrl2::enableReflash()
{
  if (!hasModule("cBtConnCtrl2::enableReflash")) return;
  sdlog_message("enableReflash");
  // The worker has to be gone first, since it would otherwise go on switching the supply and the
  // pin by itself.
  stopWorkerThread();
  Sleep(kReflashStopSettleMs);
  m_board.btPowerOn();
  HANDLE gpio = openGpio();
  Sleep(kPinSettleMs);
  sdlog_message("BT ALLOW EXTERNAL RESET");
  gpioPin(gpio, kGpioDriveLow);
  Sleep(kResetPulseMs);
  closeGpio(gpio);
}
