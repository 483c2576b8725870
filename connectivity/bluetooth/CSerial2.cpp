/*
 * Wraps a serial port handle in calls that mostly return 0 or a Win32 error code, which they also
 * pass to store(). OpenPort must succeed first, as a null handle is refused with
 * ERROR_INVALID_HANDLE. Line settings go through two templates over the port's DCB: changeState
 * edits it and writes it back, while stateField extracts one value. Getters return the value
 * itself, with -1 or 0 on failure, so a 0 may need the stored error to explain it.
 */
#include "connectivity/bluetooth/CSerial2.h"

#include "app/log/sdlog.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"

#include <cstring>

namespace {

constexpr DWORD kOpenDefaultBaud = 9600;
constexpr BYTE kOpenDefaultBits = 8;

// Only synchronous I/O without time-outs is built; anything else is a caller's mistake.
void assertSynchronous(LPOVERLAPPED overlapped, DWORD timeout)
{
  SDLOG_ASSERT(overlapped == nullptr && timeout == INFINITE);
}

}  // namespace

CSerial2::~CSerial2()
{
  if (m_hPort != nullptr) CloseHandle(m_hPort);
}

// Call it straight after the failing system call, before another one can replace the thread's last
// error.
LONG CSerial2::storeSystemError()
{
  return store(static_cast<LONG>(GetLastError()));
}

LONG CSerial2::OpenPort(LPCWSTR device, DWORD inQueue, DWORD outQueue, bool overlapped)
{
  store(0);
  // An open port is refused and its handle kept; call ClosePort first to change device.
  if (m_hPort != nullptr) return store(kErrorAlreadyInitialized);
  HANDLE port = CreateFile(device, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           overlapped ? FILE_FLAG_OVERLAPPED : 0, nullptr);
  // CreateFile signals failure with INVALID_HANDLE_VALUE, not null. Returning before m_hPort is
  // set keeps null as the mark of a closed port.
  if (port == INVALID_HANDLE_VALUE) return storeSystemError();
  m_hPort = port;
  if ((inQueue != 0 || outQueue != 0) && !SetupComm(m_hPort, inQueue, outQueue)) {
    // Kept aside because ClosePort clears the stored error on its way.
    const LONG error = storeSystemError();
    ClosePort();
    return store(error);
  }
  // These two calls need m_hPort already set. Their results are not checked, and the final
  // store(0) replaces any error they stored.
  SetEventMask(kDefaultEventMask);
  SetReadMode(eReadNonBlocking);
  DCB state{};
  state.DCBlength = sizeof state;
  // The port works with the driver's defaults too, so a failure here is not reported.
  if (GetCommState(m_hPort, &state)) {
    state.BaudRate = kOpenDefaultBaud;
    state.ByteSize = kOpenDefaultBits;
    state.Parity = NOPARITY;
    state.StopBits = ONESTOPBIT;
    state.fDtrControl = DTR_CONTROL_DISABLE;
    state.fRtsControl = RTS_CONTROL_DISABLE;
    // Otherwise a line error would stop all reads and writes until ClearCommError is called.
    state.fAbortOnError = 0;
    SetCommState(m_hPort, &state);
  }
  return store(0);
}

LONG CSerial2::ClosePort()
{
  store(0);
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  CloseHandle(m_hPort);
  m_hPort = nullptr;
  return 0;
}

// Reads the whole DCB, lets `change` edit it and writes it back, so fields the caller does not
// mention keep their present values. `change` does not run when the read fails.
template <class Change>
LONG CSerial2::changeState(Change change)
{
  store(0);
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(m_hPort, &state)) return storeSystemError();
  change(state);
  return SetCommState(m_hPort, &state) ? 0 : storeSystemError();
}

// Gives `field` a freshly read DCB and returns its answer; -1 means the port is closed or could
// not be read.
template <class Field>
LONG CSerial2::stateField(Field field)
{
  store(0);
  if (m_hPort == nullptr) {
    store(ERROR_INVALID_HANDLE);
    return -1;
  }
  DCB state{};
  state.DCBlength = sizeof state;
  if (!GetCommState(m_hPort, &state)) {
    storeSystemError();
    return -1;
  }
  return field(state);
}

LONG CSerial2::SetLine(DWORD baud, BYTE dataBits, BYTE parity, BYTE stopBits)
{
  return changeState([&](DCB& state) {
    state.BaudRate = baud;
    state.ByteSize = dataBits;
    state.Parity = parity;
    if (parity != NOPARITY) state.fParity = 1;
    state.StopBits = stopBits;
  });
}

LONG CSerial2::SetEventCharacter(BYTE character, bool adjustMask)
{
  const LONG error = changeState([&](DCB& state) { state.EvtChar = static_cast<char>(character); });
  if (error != 0 || !adjustMask) return error;
  // Adds EV_RXFLAG to the events already awaited instead of replacing them. A failed character
  // change returns earlier and leaves the mask alone.
  return SetEventMask(m_eventMask | EV_RXFLAG);
}

LONG CSerial2::SetEventMask(DWORD mask)
{
  store(0);
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  if (!SetCommMask(m_hPort, mask)) return storeSystemError();
  // Remembered only once the driver has accepted it, so GetEventMask and SetEventCharacter work
  // from the mask in force.
  m_eventMask = mask;
  return 0;
}

LONG CSerial2::AwaitEvent(LPOVERLAPPED overlapped, DWORD timeout)
{
  store(0);
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  assertSynchronous(overlapped, timeout);
  // Blocks until an event in the mask occurs and leaves its kind in m_event.
  return WaitCommEvent(m_hPort, &m_event, nullptr) ? 0 : storeSystemError();
}

LONG CSerial2::SetHandshake(int mode)
{
  store(0);
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  if (mode != eHandshakeNone && mode != eHandshakeHardware && mode != eHandshakeSoftware) {
    return store(kErrorInvalidArg);
  }
  const bool hardware = mode == eHandshakeHardware;
  const bool software = mode == eHandshakeSoftware;
  // Every flag is written in every mode, so nothing of the previous one remains: going from
  // hardware to software turns off CTS, DSR, DTR and RTS control and turns on XON/XOFF both ways.
  return changeState([&](DCB& state) {
    state.fOutxCtsFlow = hardware;
    state.fOutxDsrFlow = hardware;
    state.fDtrControl = hardware ? DTR_CONTROL_HANDSHAKE : DTR_CONTROL_DISABLE;
    state.fRtsControl = hardware ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_DISABLE;
    state.fOutX = software;
    state.fInX = software;
  });
}

LONG CSerial2::SetReadMode(int mode)
{
  store(0);
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  if (mode != eReadNonBlocking && mode != eReadBlocking) return store(kErrorInvalidArg);
  COMMTIMEOUTS timeouts{};
  if (!GetCommTimeouts(m_hPort, &timeouts)) return storeSystemError();
  // MAXDWORD with both totals at zero makes a read return at once with whatever has arrived, even
  // nothing. All three at zero means no time-out, so a read waits for the full length. Write
  // time-outs keep the values just read.
  timeouts.ReadIntervalTimeout = mode == eReadNonBlocking ? MAXDWORD : 0;
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  return SetCommTimeouts(m_hPort, &timeouts) ? 0 : storeSystemError();
}

LONG CSerial2::GetBaudRate()
{
  return stateField([](const DCB& s) { return static_cast<LONG>(s.BaudRate); });
}

LONG CSerial2::GetByteSize()
{
  return stateField([](const DCB& s) { return static_cast<LONG>(s.ByteSize); });
}

LONG CSerial2::GetParityMode()
{
  // Parity counts only while fParity is on; otherwise the answer is NOPARITY, whatever the field
  // holds.
  return stateField([](const DCB& s) { return s.fParity ? static_cast<LONG>(s.Parity) : LONG{NOPARITY}; });
}

LONG CSerial2::GetStopBitsMode()
{
  return stateField([](const DCB& s) { return static_cast<LONG>(s.StopBits); });
}

LONG CSerial2::GetHandshakeMode()
{
  return stateField([](const DCB& s) {
    // Both lines must be in handshake mode, as SetHandshake leaves them; software likewise needs
    // both directions, so fOutX alone reads as none.
    if (s.fDtrControl == DTR_CONTROL_HANDSHAKE && s.fRtsControl == RTS_CONTROL_HANDSHAKE) {
      return LONG{eHandshakeHardware};
    }
    return s.fOutX && s.fInX ? LONG{eHandshakeSoftware} : LONG{eHandshakeNone};
  });
}

DWORD CSerial2::GetEventMask()
{
  store(0);
  if (m_hPort == nullptr) {
    store(ERROR_INVALID_HANDLE);
    return 0;
  }
  return m_eventMask;
}

BYTE CSerial2::GetEventCharacter()
{
  // Going through BYTE keeps 0xFF at 255; a signed char would give -1 and look like a failure.
  const LONG character = stateField([](const DCB& s) { return static_cast<LONG>(static_cast<BYTE>(s.EvtChar)); });
  return character < 0 ? 0 : static_cast<BYTE>(character);
}

LONG CSerial2::WriteText(const char* text, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout)
{
  // Null text becomes a write of zero bytes, and the terminating zero is not sent.
  const DWORD length = text != nullptr ? static_cast<DWORD>(std::strlen(text)) : 0;
  return WriteData(text, length, written, overlapped, timeout);
}

LONG CSerial2::WriteData(const void* data, DWORD length, DWORD* written, LPOVERLAPPED overlapped, DWORD timeout)
{
  store(0);
  // Cleared first, so the caller's count is defined even when the port is closed.
  if (written != nullptr) *written = 0;
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  assertSynchronous(overlapped, timeout);
  DWORD done = 0;
  const BOOL ok = WriteFile(m_hPort, data, length, &done, nullptr);
  if (written != nullptr) *written = done;
  return ok ? 0 : storeSystemError();
}

LONG CSerial2::ReadData(void* data, DWORD length, DWORD* read, LPOVERLAPPED overlapped, DWORD timeout)
{
  store(0);
  if (read != nullptr) *read = 0;
  if (m_hPort == nullptr) return store(ERROR_INVALID_HANDLE);
  assertSynchronous(overlapped, timeout);
  DWORD done = 0;
  const BOOL ok = ReadFile(m_hPort, data, length, &done, nullptr);
  // In non-blocking mode success with a count of 0 means that no data was waiting, so callers must
  // check the count too.
  if (read != nullptr) *read = done;
  return ok ? 0 : storeSystemError();
}

DWORD CSerial2::ClearError()
{
  store(0);
  if (m_hPort == nullptr) {
    store(ERROR_INVALID_HANDLE);
    return 0;
  }
  DWORD errors = 0;
  // Fetches the line error flags and clears them in the driver, so a second call reports only
  // newer errors.
  if (!ClearCommError(m_hPort, &errors, nullptr)) {
    storeSystemError();
    return 0;
  }
  return errors;
}
