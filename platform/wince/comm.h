// The serial port calls on a device handle ("COM5:", "COM2:"): line settings, read
// time-outs, the event mask and the wait for line events, purging, line errors and modem
// lines. They reach the port's cSerialPortModel (in memory, or over a host tty through
// cTtySerialPort); other devices answer ERROR_NOT_SUPPORTED.
#pragma once

#include "platform/wince/devices.h"

struct DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
};
using LPDCB = DCB*;

struct COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
};
using LPCOMMTIMEOUTS = COMMTIMEOUTS*;

struct COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;
  DWORD cbOutQue;
};
using LPCOMSTAT = COMSTAT*;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;

constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// Line events of the event mask and of WaitCommEvent.
constexpr DWORD EV_RXCHAR = 0x1;
constexpr DWORD EV_RXFLAG = 0x2;
constexpr DWORD EV_TXEMPTY = 0x4;
constexpr DWORD EV_CTS = 0x8;
constexpr DWORD EV_DSR = 0x10;
constexpr DWORD EV_RLSD = 0x20;
constexpr DWORD EV_BREAK = 0x40;
constexpr DWORD EV_ERR = 0x80;
constexpr DWORD EV_RING = 0x100;

// Line error flags of ClearCommError.
constexpr DWORD CE_RXOVER = 0x1;
constexpr DWORD CE_OVERRUN = 0x2;
constexpr DWORD CE_RXPARITY = 0x4;
constexpr DWORD CE_FRAME = 0x8;
constexpr DWORD CE_BREAK = 0x10;

constexpr DWORD PURGE_TXABORT = 0x1;
constexpr DWORD PURGE_RXABORT = 0x2;
constexpr DWORD PURGE_TXCLEAR = 0x4;
constexpr DWORD PURGE_RXCLEAR = 0x8;

constexpr DWORD MS_CTS_ON = 0x10;
constexpr DWORD MS_DSR_ON = 0x20;
constexpr DWORD MS_RING_ON = 0x40;
constexpr DWORD MS_RLSD_ON = 0x80;

// Sets the driver's receive buffer size (bytes beyond it are lost, CE_RXOVER).
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);

// The line settings (9600 baud, 8 data bits, no parity, one stop bit when the port opens).
BOOL GetCommState(HANDLE port, LPDCB settings);

// Sets the line settings; ERROR_INVALID_PARAMETER for a baud rate of 0, data bits outside
// 5..8, an unknown parity or stop-bit code.
BOOL SetCommState(HANDLE port, LPDCB settings);

// The time-outs last set (all 0 when the port opens).
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);

// Read time-outs in program milliseconds: interval MAXDWORD with totals 0 returns at once
// with what is there; all 0 waits until the whole count arrived; otherwise the total and the
// interval between bytes bound the read. Writes are taken at once.
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);

// Sets the events WaitCommEvent waits for; a pending WaitCommEvent returns with no events.
BOOL SetCommMask(HANDLE port, DWORD mask);

// The event mask last set (0 when the port opens).
BOOL GetCommMask(HANDLE port, LPDWORD mask);

// Waits until an event of the mask happens (also one that happened since the mask was set)
// and gives the events; synchronous, the overlapped argument is ignored.
BOOL WaitCommEvent(HANDLE port, LPDWORD events, LPOVERLAPPED overlapped);

// Clears the receive buffer (PURGE_RXCLEAR) and ends pending reads (PURGE_RXABORT).
BOOL PurgeComm(HANDLE port, DWORD flags);

// Gives and clears the line error flags; status (may be null) gets the bytes waiting.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT status);

// The modem lines (MS_CTS_ON, MS_DSR_ON, MS_RING_ON, MS_RLSD_ON).
BOOL GetCommModemStatus(HANDLE port, LPDWORD status);
