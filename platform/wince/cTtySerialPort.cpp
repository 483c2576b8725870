/*
 * Connects the serial line logic to a host tty. Input travels from the tty through the pump's
 * thread into receive(), while write() puts bytes straight onto the descriptor from the caller's
 * thread. open() claims the port in the base class first, then opens and configures the tty, and
 * starts the pump last; closing stops the pump before the descriptor goes.
 */
#include "platform/wince/cTtySerialPort.h"

#include "platform/clock/clock.h"
#include "platform/wince/lasterror.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How long a write waits for room in the tty's output queue: a far end that stopped reading
// must not hang the writer.
constexpr uint32_t kWriteStallMs = 5000;

struct cSpeed {
  DWORD baud;
  speed_t code;
};

constexpr cSpeed kSpeeds[] = {{1200, B1200},   {2400, B2400},   {4800, B4800},   {9600, B9600},
                              {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200},
                              {230400, B230400}, {460800, B460800}, {921600, B921600}};

// Matches exact rates only: 9600 gives B9600, while 14400 gives false and leaves code untouched.
bool speedCode(DWORD baud, speed_t& code)
{
  for (const cSpeed& speed : kSpeeds) {
    if (speed.baud == baud) {
      code = speed.code;
      return true;
    }
  }
  return false;
}

tcflag_t dataBits(BYTE size)
{
  switch (size) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

// Raw mode with the given line settings. Reads never block in the driver (VMIN 0, VTIME 0):
// the time-outs of SetCommTimeouts are measured on the program's clock by the port logic.
DWORD applySettings(int fd, const DCB& settings)
{
  speed_t speed = B9600;
  if (!speedCode(settings.BaudRate, speed)) return ERROR_INVALID_PARAMETER;
  termios tio{};
  if (tcgetattr(fd, &tio) != 0) return win32_error_from_errno(errno);
  cfmakeraw(&tio);
  // Clears what an earlier configuration left, so that the lines below need only set bits. CRTSCTS
  // is not set again, so hardware flow control stays off whatever the DCB asks.
  tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
  tio.c_cflag |= CLOCAL | CREAD | dataBits(settings.ByteSize);
  if (settings.Parity != NOPARITY) tio.c_cflag |= PARENB;
  if (settings.Parity == ODDPARITY) tio.c_cflag |= PARODD;
  // ONE5STOPBITS also ends up as two stop bits, as termios has just the one flag.
  if (settings.StopBits != ONESTOPBIT) tio.c_cflag |= CSTOPB;
  tio.c_cc[VMIN] = 0;
  tio.c_cc[VTIME] = 0;
  cfsetispeed(&tio, speed);
  cfsetospeed(&tio, speed);
  return tcsetattr(fd, TCSANOW, &tio) == 0 ? ERROR_SUCCESS : win32_error_from_errno(errno);
}

// Must agree with the settings the base class resets to on open, because these go to the tty
// directly and not through setState().
DCB openingSettings()
{
  DCB settings{};
  settings.BaudRate = 9600;
  settings.ByteSize = 8;
  settings.Parity = NOPARITY;
  settings.StopBits = ONESTOPBIT;
  return settings;
}

}  // namespace

cTtySerialPort::cTtySerialPort(std::string ttyPath) : m_path(std::move(ttyPath)) {}

cTtySerialPort::~cTtySerialPort()
{
  // The pump's consumer calls receive() on this object, so its thread has to end before the base
  // class is destroyed.
  closeTty();
}

DWORD cTtySerialPort::open(DWORD access, DWORD shareMode)
{
  // Must come first: a refused second open returns before m_fd, still in use by the first, is
  // overwritten.
  const DWORD refused = cSerialPortModel::open(access, shareMode);
  if (refused != ERROR_SUCCESS) return refused;
  m_fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  DWORD error = ERROR_SUCCESS;
  // A tty held exclusively by another process answers EBUSY: the port is taken.
  if (m_fd < 0) error = errno == EBUSY ? ERROR_ACCESS_DENIED : win32_error_from_errno(errno);
  // Exclusive against other processes too, as a serial driver allows one opener.
  if (error == ERROR_SUCCESS && ioctl(m_fd, TIOCEXCL) != 0) error = win32_error_from_errno(errno);
  if (error == ERROR_SUCCESS) error = applySettings(m_fd, openingSettings());
  if (error == ERROR_SUCCESS &&
      !m_pump.start(m_fd, [this](const uint8_t* data, size_t size) { receive(data, size); })) {
    error = win32_error_from_errno(errno);
  }
  if (error == ERROR_SUCCESS) return ERROR_SUCCESS;
  // Works from any failed step, since stopping an idle pump and a descriptor of -1 are both
  // harmless. The base close must follow, or the port would count as open and refuse every later
  // open.
  closeTty();
  cSerialPortModel::close();
  return error;
}

void cTtySerialPort::close()
{
  closeTty();
  cSerialPortModel::close();
}

void cTtySerialPort::closeTty()
{
  // The thread polls and reads m_fd, so it must be gone before the descriptor is closed and its
  // number can be reused.
  m_pump.stop();
  if (m_fd >= 0) ::close(m_fd);
  m_fd = -1;
}

DWORD cTtySerialPort::write(const void* data, DWORD size, DWORD& done)
{
  done = 0;
  const auto* bytes = static_cast<const uint8_t*>(data);
  DWORD written = 0;
  while (written < size) {
    const ssize_t put = ::write(m_fd, bytes + written, size - written);
    if (put > 0) {
      written += static_cast<DWORD>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    // The descriptor is non-blocking, so a full output queue shows up as EAGAIN. The stall limit
    // starts afresh at each such wait; a slow but moving transfer may take longer in total.
    if (put < 0 && errno == EAGAIN) {
      pollfd out{m_fd, POLLOUT, 0};
      const int waitMs = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              clock_host_duration(kWriteStallMs)).count());
      const int ready = poll(&out, 1, waitMs);
      if (ready == 0) return ERROR_TIMEOUT;
      if (ready < 0 && errno != EINTR) return win32_error_from_errno(errno);
      continue;
    }
    return put < 0 ? win32_error_from_errno(errno) : ERROR_GEN_FAILURE;
  }
  // The bytes are already out; the base call sets done to the full size and raises EV_TXEMPTY.
  return cSerialPortModel::write(data, size, done);
}

DWORD cTtySerialPort::configureLine(const DCB& settings)
{
  if (m_fd < 0) return ERROR_INVALID_HANDLE;
  return applySettings(m_fd, settings);
}

void wince_register_tty(const std::wstring& name, const std::string& ttyPath)
{
  // The factory's lambda shares ownership, so the port outlives this call and keeps its state
  // between opens.
  auto port = std::make_shared<cTtySerialPort>(ttyPath);
  wince_register_device(name, [port] { return port; });
}
