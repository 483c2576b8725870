// A serial port whose wire is a host tty (a board's UART, or the pseudo-terminal of the board
// simulator). The line logic (time-outs, event mask, receive buffer, purging) is the one of
// cSerialPortModel; this class only moves bytes between that buffer and the tty and maps the
// line settings to termios.
#pragma once

#include "platform/wince/cFdPump.h"
#include "platform/wince/cSerialPortModel.h"

#include <string>

class cTtySerialPort : public cSerialPortModel {
public:
  // The port on the tty at that host path; nothing is opened until CreateFile.
  explicit cTtySerialPort(std::string ttyPath);
  ~cTtySerialPort() override;

  // Opens the tty (exclusive, no controlling terminal, raw 9600 8N1) and starts moving its
  // input into the receive buffer. A second open fails with ERROR_ACCESS_DENIED, also when
  // another process holds the tty; a missing tty gives ERROR_FILE_NOT_FOUND.
  DWORD open(DWORD access, DWORD shareMode) override;

  // Stops the input pump and closes the tty.
  void close() override;

  // Writes the whole data to the tty, waiting while its output queue is full; the error of
  // a tty that went away (the far end hung up) reaches the caller.
  DWORD write(const void* data, DWORD size, DWORD& done) override;

protected:
  // Sets speed, data bits, parity and stop bits on the tty; ERROR_INVALID_PARAMETER for a
  // speed the host does not offer.
  DWORD configureLine(const DCB& settings) override;

private:
  // Stops the input pump and closes the tty.
  void closeTty();

  const std::string m_path;
  int m_fd = -1;
  cFdPump m_pump;  // moves what the tty receives into the receive buffer
};

// Makes the device name ("COM5:") open the tty at the host path; every open of the name
// reaches one port object, so the port stays exclusive within the process as well.
void wince_register_tty(const std::wstring& name, const std::string& ttyPath);
