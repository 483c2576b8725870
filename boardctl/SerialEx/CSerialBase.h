// boardctl's serial port: a thin synchronous object over the system's serial calls (open a
// device such as "COM5:", line settings, read, write, purge, line events). Results are the
// system's error codes, 0 for success; the last one is also kept in the object.
#pragma once

#include "platform/wince/comm.h"
#include "platform/wince/devices.h"

#include <atomic>

class CSerialBase {
public:
  // The port is already open (the system's "already initialised").
  static constexpr LONG kErrorAlreadyInitialized = 1247;
  // An unknown handshaking or time-out kind (the system's E_INVALIDARG).
  static constexpr LONG kErrorInvalidArg = static_cast<LONG>(0x80070057u);
  // The events a port waits for once open: break, line error, characters received.
  static constexpr DWORD kDefaultEventMask = EV_BREAK | EV_ERR | EV_RXCHAR;

  enum eHandshake { eHandshakeOff = 0, eHandshakeHardware = 1, eHandshakeSoftware = 2 };
  enum eReadTimeouts { eReadNonBlocking = 0, eReadBlocking = 1 };

  CSerialBase() = default;
  virtual ~CSerialBase();
  CSerialBase(const CSerialBase&) = delete;
  CSerialBase& operator=(const CSerialBase&) = delete;

  // Opens the device exclusively at 9600 8N1 with non-blocking reads; 1247 when open already.
  virtual LONG Open(LPCWSTR device, DWORD inQueue = 0, DWORD outQueue = 0, bool overlapped = false);
  // Closes the port; 6 when it was not open.
  virtual LONG Close();
  // Sets baud rate, data bits, parity and stop bits (parity checking follows the parity).
  virtual LONG configureLine(DWORD baudRate, BYTE dataBits, BYTE parity, BYTE stopBits);
  // Sets the event character; with adjustMask the event mask also gets EV_RXFLAG.
  virtual LONG setEventChar(BYTE character, bool adjustMask = true);
  // Sets and remembers the event mask; also wakes a pending waitEvent.
  virtual LONG setMask(DWORD mask);
  // Blocks until the port reports an event; the bits become the pending events.
  virtual LONG waitEvent(LPOVERLAPPED overlapped = nullptr, DWORD timeout = INFINITE);
  // Flow control of an eHandshake kind; kErrorInvalidArg for others.
  virtual LONG setHandshaking(int kind);
  // Read time-outs of an eReadTimeouts kind; kErrorInvalidArg for others.
  virtual LONG setReadTimeouts(int kind);
  // The line settings, each -1 when they cannot be read.
  virtual LONG getBaudRate();
  virtual LONG getDataBits();
  virtual LONG getParity();
  virtual LONG getStopBits();
  // The flow control as an eHandshake kind, -1 when it cannot be read.
  virtual LONG getHandshaking();
  // The event mask last set.
  virtual DWORD getEventMask() const;
  // The event character, 0 when it cannot be read.
  virtual BYTE getEventChar();
  // Writes a zero-terminated text.
  virtual LONG Write(const char* text);
  // Writes count bytes synchronously; written (may be null) gets the count taken.
  virtual LONG Write(const void* data, DWORD count, DWORD* written = nullptr, LPOVERLAPPED overlapped = nullptr,
                     DWORD timeout = INFINITE);
  // Reads up to count bytes synchronously; read (may be null) gets the count.
  virtual LONG Read(void* buffer, DWORD count, DWORD* read = nullptr, LPOVERLAPPED overlapped = nullptr,
                    DWORD timeout = INFINITE);

  // Aborts and clears both directions.
  LONG Purge();
  // The pending events masked by the event mask; clears them.
  DWORD takeEvents();
  // Clears and returns the line error flags.
  DWORD GetError();
  // The modem lines as 0 or 1.
  bool getCts();
  bool getDsr();
  bool getRlsd();

  // The result of the last operation.
  LONG lastError() const { return m_lastError; }
  // Whether the port is open.
  bool isOpen() const { return m_hFile != nullptr; }

protected:
  // Stores the result and returns it.
  LONG setError(LONG error) { return m_lastError = error; }
  // Stores and returns the calling thread's last system error.
  LONG systemError();
  // Reads the line settings, lets change alter them and writes them back; 0 or the error.
  template <class Change>
  LONG changeSettings(Change change);
  // Whether a modem status bit is on.
  bool modemLine(DWORD bit);
  // Logs that the overlapped structure or time-out given is ignored.
  static void warnSynchronous(LPOVERLAPPED overlapped, DWORD timeout);

  // Writers and the listener use the port at the same time, so the shared words are atomic.
  std::atomic<LONG> m_lastError{0};
  HANDLE m_hFile = nullptr;
  std::atomic<DWORD> m_pendingEvents{0};
  std::atomic<DWORD> m_eventMask{0};
};
