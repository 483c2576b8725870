// The serial port of the program's own link to the Bluetooth module ("COM2:"): synchronous,
// non-blocking reads, results as the system's error codes (0 success) kept in the object.
#pragma once

#include "platform/wince/comm.h"
#include "platform/wince/devices.h"

#include <atomic>

class CSerial2 {
public:
  // The port is already open (the system's "already initialised").
  static constexpr LONG kErrorAlreadyInitialized = 1247;
  // An unknown handshake or read mode (the system's E_INVALIDARG).
  static constexpr LONG kErrorInvalidArg = static_cast<LONG>(0x80070057u);
  // Received character, break and line error.
  static constexpr DWORD kDefaultEventMask = EV_RXCHAR | EV_BREAK | EV_ERR;

  enum eHandshake { eHandshakeNone = 0, eHandshakeHardware = 1, eHandshakeSoftware = 2 };
  enum eReadMode { eReadNonBlocking = 0, eReadBlocking = 1 };

  CSerial2() = default;
  // Closes the port if open.
  virtual ~CSerial2();
  CSerial2(const CSerial2&) = delete;
  CSerial2& operator=(const CSerial2&) = delete;

  // Opens the device exclusively at 9600 8N1, non-blocking, event mask 0xC1; 1247 when open.
  virtual LONG OpenPort(LPCWSTR device, DWORD inQueue, DWORD outQueue, bool overlapped);
  // Closes the handle; 6 when it was not open.
  virtual LONG ClosePort();
  // Baud rate, data bits, parity (checking follows it) and stop bits.
  virtual LONG SetLine(DWORD baud, BYTE dataBits, BYTE parity, BYTE stopBits);
  // The event character; with adjustMask the mask also gets the received-event-character bit.
  virtual LONG SetEventCharacter(BYTE character, bool adjustMask);
  // Sets and remembers the event mask.
  virtual LONG SetEventMask(DWORD mask);
  // Waits synchronously for a line event into m_event.
  virtual LONG AwaitEvent(LPOVERLAPPED overlapped = nullptr, DWORD timeout = INFINITE);
  // Flow control of an eHandshake mode; E_INVALIDARG for others.
  virtual LONG SetHandshake(int mode);
  // Read time-outs of an eReadMode (write time-outs kept); E_INVALIDARG for others.
  virtual LONG SetReadMode(int mode);
  // Line settings, -1 when closed or unreadable.
  virtual LONG GetBaudRate();
  virtual LONG GetByteSize();
  virtual LONG GetParityMode();
  virtual LONG GetStopBitsMode();
  // The flow control as an eHandshake mode, -1 when closed or unreadable.
  virtual LONG GetHandshakeMode();
  // The mask last set, 0 when closed.
  virtual DWORD GetEventMask();
  // The event character, 0 when closed or unreadable.
  virtual BYTE GetEventCharacter();
  // Writes the text without its terminator.
  virtual LONG WriteText(const char* text, DWORD* written = nullptr, LPOVERLAPPED overlapped = nullptr,
                         DWORD timeout = INFINITE);
  // One synchronous write; written (may be null) is set to 0 first.
  virtual LONG WriteData(const void* data, DWORD length, DWORD* written = nullptr, LPOVERLAPPED overlapped = nullptr,
                         DWORD timeout = INFINITE);
  // One synchronous read; read (may be null) is set to 0 first, then to the count.
  virtual LONG ReadData(void* data, DWORD length, DWORD* read = nullptr, LPOVERLAPPED overlapped = nullptr,
                        DWORD timeout = INFINITE);

  // Clears and returns the line error word; 0 when closed or on failure.
  DWORD ClearError();
  // The last operation's result.
  LONG lastError() const { return m_lastError; }
  // The events of the last AwaitEvent.
  DWORD lastEvent() const { return m_event; }
  bool isOpen() const { return m_hPort != nullptr; }

private:
  LONG store(LONG error) { return m_lastError = error; }
  LONG storeSystemError();
  // Reads the line state, lets `change` alter it and writes it back.
  template <class Change>
  LONG changeState(Change change);
  // One field of the line state, or -1 with the error kept.
  template <class Field>
  LONG stateField(Field field);

  // The worker reads and callers write under the controller's lock, but the error word is also
  // read by tests and logs from other threads.
  std::atomic<LONG> m_lastError{0};
  HANDLE m_hPort = nullptr;
  DWORD m_event = 0;
  DWORD m_eventMask = 0;
};
