/*
 * Wraps one serial device handle in synchronous calls that return a system error code and keep it
 * in m_lastError. Open has to succeed first, because the calls that need the port fail with
 * ERROR_INVALID_HANDLE while m_hFile is null. Setters change the line through changeSettings, and
 * the line getters read it through settingOf. Events travel from waitEvent, which stores the
 * reported bits in m_pendingEvents, to takeEvents, which empties that word and filters it by the
 * mask last given to setMask.
 */
#include "boardctl/SerialEx/CSerialBase.h"

#include "boardctl/log/boardlog.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstring>

CSerialBase::~CSerialBase()
{
  if (m_hFile != nullptr) CloseHandle(m_hFile);
}

// Call this straight after the failed system call, since a later one on the same thread may
// replace the code.
LONG CSerialBase::systemError()
{
  return setError(static_cast<LONG>(GetLastError()));
}

// The default pair passes silently. A null structure with a time-out of 500 logs the error, and
// the caller then goes on with its ordinary blocking call.
void CSerialBase::warnSynchronous(LPOVERLAPPED overlapped, DWORD timeout)
{
  if (overlapped == nullptr && timeout == INFINITE) return;
  BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_SERIAL,
       "Overlapped I/O and time-outs are not supported, when overlapped I/O is disabled.");
}

LONG CSerialBase::Open(LPCWSTR device, DWORD inQueue, DWORD outQueue, bool overlapped)
{
  if (m_hFile != nullptr) return setError(kErrorAlreadyInitialized);
  HANDLE file = CreateFile(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  // CreateFile reports failure as INVALID_HANDLE_VALUE while this class marks a closed port with
  // null, so the failed value must not reach m_hFile.
  if (file == INVALID_HANDLE_VALUE) return systemError();
  m_hFile = file;
  if ((inQueue != 0 || outQueue != 0) && !SetupComm(m_hFile, inQueue, outQueue)) {
    // The code is saved first because a successful Close overwrites m_lastError with 0.
    const LONG error = systemError();
    Close();
    return setError(error);
  }
  // A port whose mask or time-outs cannot be set would hang or never report data.
  LONG error = setMask(kDefaultEventMask);
  if (error == 0) error = setReadTimeouts(eReadNonBlocking);
  if (error != 0) {
    Close();
    return setError(error);
  }
  // These defaults are best effort: Open still returns 0 when the settings cannot be read or
  // written.
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (GetCommState(m_hFile, &settings)) {
    settings.BaudRate = 9600;
    settings.ByteSize = 8;
    settings.Parity = NOPARITY;
    settings.StopBits = ONESTOPBIT;
    settings.fDtrControl = DTR_CONTROL_DISABLE;
    settings.fRtsControl = RTS_CONTROL_DISABLE;
    settings.fAbortOnError = 0;
    SetCommState(m_hFile, &settings);
  }
  return setError(0);
}

LONG CSerialBase::Close()
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  CloseHandle(m_hFile);
  // Null makes a second Close answer ERROR_INVALID_HANDLE and keeps the destructor from closing
  // the handle twice.
  m_hFile = nullptr;
  return setError(0);
}

// Starting from the current DCB preserves the fields that change leaves alone, so a new baud rate
// does not drop the handshaking. The template is defined here, so its callers belong in this
// source file.
template <class Change>
LONG CSerialBase::changeSettings(Change change)
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!GetCommState(m_hFile, &settings)) return systemError();
  change(settings);
  return SetCommState(m_hFile, &settings) ? setError(0) : systemError();
}

LONG CSerialBase::configureLine(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits)
{
  return changeSettings([&](DCB& settings) {
    settings.BaudRate = baudRate;
    settings.ByteSize = dataBits;
    settings.Parity = parity;
    settings.StopBits = stopBits;
    settings.fParity = parity != NOPARITY ? 1 : 0;
  });
}

LONG CSerialBase::setEventChar(BYTE character, bool adjustMask)
{
  const LONG error = changeSettings([&](DCB& settings) { settings.EvtChar = static_cast<char>(character); });
  // The mask is widened only after the character was stored. Without EV_RXFLAG in the mask,
  // takeEvents would filter that event out.
  return error == 0 && adjustMask ? setMask(m_eventMask | EV_RXFLAG) : error;
}

LONG CSerialBase::setMask(DWORD mask)
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  if (!SetCommMask(m_hFile, mask)) return systemError();
  // Remembered only once the system has accepted it, so a refused mask leaves the filter in
  // takeEvents unchanged.
  m_eventMask = mask;
  return setError(0);
}

LONG CSerialBase::waitEvent(LPOVERLAPPED overlapped, DWORD timeout)
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  warnSynchronous(overlapped, timeout);
  DWORD events = 0;
  if (!WaitCommEvent(m_hFile, &events, nullptr)) return systemError();
  // This replaces the earlier bits instead of adding to them, so call takeEvents after each wait
  // or the previous events are lost. A wait ended by a mask change stores 0 and still counts as
  // success.
  m_pendingEvents = events;
  return setError(0);
}

LONG CSerialBase::setHandshaking(int kind)
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  // Checked before the settings are touched, so an unknown kind leaves the line as it was.
  if (kind != eHandshakeOff && kind != eHandshakeHardware && kind != eHandshakeSoftware) {
    return setError(kErrorInvalidArg);
  }
  const bool hardware = kind == eHandshakeHardware;
  const bool software = kind == eHandshakeSoftware;
  // Every flow control field is written, so choosing one kind switches the other off. Software,
  // for example, sets fOutX and fInX, clears the CTS and DSR flow and disables DTR and RTS.
  return changeSettings([&](DCB& settings) {
    settings.fOutxCtsFlow = hardware;
    settings.fOutxDsrFlow = hardware;
    settings.fDtrControl = hardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
    settings.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    settings.fOutX = software;
    settings.fInX = software;
  });
}

LONG CSerialBase::setReadTimeouts(int kind)
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  // All zeros means no time limit: a read blocks until the full count has arrived. MAXDWORD as the
  // interval with zero totals makes a read return at once with whatever is buffered, possibly
  // nothing.
  COMMTIMEOUTS timeouts{};
  if (kind == eReadNonBlocking) {
    timeouts.ReadIntervalTimeout = MAXDWORD;
  } else if (kind != eReadBlocking) {
    return setError(kErrorInvalidArg);
  }
  return SetCommTimeouts(m_hFile, &timeouts) ? setError(0) : systemError();
}

namespace {

// One field of the line settings, or -1 (with the error kept) when they cannot be read.
template <class Field>
LONG settingOf(HANDLE file, std::atomic<LONG>& lastError, Field field)
{
  if (file == nullptr) {
    lastError = ERROR_INVALID_HANDLE;
    return -1;
  }
  DCB settings{};
  settings.DCBlength = sizeof settings;
  if (!GetCommState(file, &settings)) {
    lastError = static_cast<LONG>(GetLastError());
    return -1;
  }
  lastError = 0;
  return field(settings);
}

}  // namespace

LONG CSerialBase::getBaudRate()
{
  return settingOf(m_hFile, m_lastError, [](const DCB& s) { return static_cast<LONG>(s.BaudRate); });
}

LONG CSerialBase::getDataBits()
{
  return settingOf(m_hFile, m_lastError, [](const DCB& s) { return static_cast<LONG>(s.ByteSize); });
}

// Parity counts only while checking is on: with fParity 0 the answer is NOPARITY, whatever the
// Parity field holds.
LONG CSerialBase::getParity()
{
  return settingOf(m_hFile, m_lastError,
                   [](const DCB& s) { return s.fParity ? static_cast<LONG>(s.Parity) : LONG{NOPARITY}; });
}

LONG CSerialBase::getStopBits()
{
  return settingOf(m_hFile, m_lastError, [](const DCB& s) { return static_cast<LONG>(s.StopBits); });
}

LONG CSerialBase::getHandshaking()
{
  // Hardware needs all four fields as setHandshaking writes them. A partial setup, such as RTS
  // handshake with DTR disabled, falls through and reads as off unless both XON/XOFF flags are
  // set.
  return settingOf(m_hFile, m_lastError, [](const DCB& s) {
    if (s.fOutxCtsFlow && s.fOutxDsrFlow && s.fDtrControl == DTR_CONTROL_HANDSHAKE &&
        s.fRtsControl == RTS_CONTROL_HANDSHAKE) {
      return LONG{eHandshakeHardware};
    }
    return s.fOutX && s.fInX ? LONG{eHandshakeSoftware} : LONG{eHandshakeOff};
  });
}

DWORD CSerialBase::getEventMask() const
{
  return m_eventMask;
}

BYTE CSerialBase::getEventChar()
{
  // The cast through BYTE keeps character 0xFF at 255; as a signed char it would become -1 and
  // look like a failed read. A result of 0 can be a real character, which lastError tells apart.
  const LONG character =
      settingOf(m_hFile, m_lastError, [](const DCB& s) { return static_cast<LONG>(static_cast<BYTE>(s.EvtChar)); });
  return character < 0 ? 0 : static_cast<BYTE>(character);
}

LONG CSerialBase::Write(const char* text)
{
  // A null text becomes a write of zero bytes.
  return Write(text, text != nullptr ? static_cast<DWORD>(std::strlen(text)) : 0);
}

LONG CSerialBase::Write(const void* data, DWORD count, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout)
{
  if (written != nullptr) *written = 0;
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  warnSynchronous(overlapped, timeout);
  DWORD done = 0;
  const BOOL ok = WriteFile(m_hFile, data, count, &done, nullptr);
  // Stored even when the write failed, so the caller sees how much was taken.
  if (written != nullptr) *written = done;
  return ok ? setError(0) : systemError();
}

// With non-blocking time-outs, success with a count of 0 means nothing was waiting, so a reading
// loop must test the count as well as the result.
LONG CSerialBase::Read(void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped, DWORD timeout)
{
  if (read != nullptr) *read = 0;
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  warnSynchronous(overlapped, timeout);
  DWORD done = 0;
  const BOOL ok = ReadFile(m_hFile, buffer, count, &done, nullptr);
  if (read != nullptr) *read = done;
  return ok ? setError(0) : systemError();
}

LONG CSerialBase::Purge()
{
  if (m_hFile == nullptr) return setError(ERROR_INVALID_HANDLE);
  const DWORD all = PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR;
  return PurgeComm(m_hFile, all) ? setError(0) : systemError();
}

DWORD CSerialBase::takeEvents()
{
  // The exchange reads and clears in one step, so bits stored by a concurrent waitEvent are not
  // wiped unseen. With the default mask, pending EV_RXCHAR and EV_CTS come back as EV_RXCHAR
  // alone.
  return m_pendingEvents.exchange(0) & m_eventMask;
}

// A result of 0 means either no line error or a failed call; lastError distinguishes them.
DWORD CSerialBase::GetError()
{
  if (m_hFile == nullptr) {
    setError(ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD errors = 0;
  if (!ClearCommError(m_hFile, &errors, nullptr)) {
    systemError();
    return 0;
  }
  setError(0);
  return errors;
}

// False also covers a failed query, with the reason in lastError.
bool CSerialBase::modemLine(DWORD bit)
{
  if (m_hFile == nullptr) {
    setError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD status = 0;
  if (!GetCommModemStatus(m_hFile, &status)) {
    systemError();
    return false;
  }
  setError(0);
  return (status & bit) != 0;
}

bool CSerialBase::getCts()
{
  return modemLine(MS_CTS_ON);
}

bool CSerialBase::getDsr()
{
  return modemLine(MS_DSR_ON);
}

bool CSerialBase::getRlsd()
{
  return modemLine(MS_RLSD_ON);
}
