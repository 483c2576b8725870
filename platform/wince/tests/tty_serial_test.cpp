#include "platform/wince/tests/wince_test_threads.h"

#include "platform/clock/clock.h"
#include "platform/wince/cTtySerialPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace {

// A serial port over a fresh pseudo-terminal: the test plays the far end on the master side.
class WinceTtySerial : public testing::Test {
protected:
  void SetUp() override
  {
    m_master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(m_master, 0);
    ASSERT_EQ(grantpt(m_master), 0);
    ASSERT_EQ(unlockpt(m_master), 0);
    char path[128] = {};
    ASSERT_EQ(ptsname_r(m_master, path, sizeof path), 0);
    m_path = path;
    wince_register_tty(L"COM9:", m_path);
    m_port = CreateFile(L"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(m_port, INVALID_HANDLE_VALUE);
  }

  void TearDown() override
  {
    if (m_port != INVALID_HANDLE_VALUE) CloseHandle(m_port);
    wince_unregister_device(L"COM9:");
    if (m_master >= 0) close(m_master);
  }

  // Reads from the master side until `size` bytes came or the bound passed.
  std::string readFarEnd(size_t size)
  {
    std::string got;
    const uint32_t start = GetTickCount();
    while (got.size() < size && GetTickCount() - start < kWaitBound) {
      pollfd in{m_master, POLLIN, 0};
      if (poll(&in, 1, 100) <= 0) continue;
      char buffer[64];
      const ssize_t n = read(m_master, buffer, sizeof buffer);
      if (n > 0) got.append(buffer, static_cast<size_t>(n));
    }
    return got;
  }

  int m_master = -1;
  std::string m_path;
  HANDLE m_port = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(WinceTtySerial, BytesCrossTheTtyBothWaysAndRaiseTheReceiveEvent)
{
  COMMTIMEOUTS nonBlocking{MAXDWORD, 0, 0, 0, 0};
  ASSERT_TRUE(SetCommTimeouts(m_port, &nonBlocking));
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR));

  DWORD written = 0;
  ASSERT_TRUE(WriteFile(m_port, "\x01\x02\x01\x02", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);
  // Raw mode: the bytes pass unchanged and nothing is echoed back.
  EXPECT_EQ(readFarEnd(4), std::string("\x01\x02\x01\x02", 4));

  ASSERT_EQ(write(m_master, "hello\n", 6), 6);
  DWORD events = 0;
  ASSERT_TRUE(WaitCommEvent(m_port, &events, nullptr));
  EXPECT_EQ(events, EV_RXCHAR);
  std::string received;
  for (uint32_t start = GetTickCount(); received.size() < 6 && GetTickCount() - start < kWaitBound;) {
    char buffer[16];
    DWORD count = 0;
    ASSERT_TRUE(ReadFile(m_port, buffer, sizeof buffer, &count, nullptr));
    received.append(buffer, count);
    if (count == 0) WaitCommEvent(m_port, &events, nullptr);
  }
  EXPECT_EQ(received, "hello\n");
}

TEST_F(WinceTtySerial, APortIsOpenedOnceAtATime)
{
  // Within the process and from any other opener of the tty.
  EXPECT_EQ(CreateFile(L"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  if (geteuid() != 0) {
    // The tty's exclusive mode does not hold root back.
    EXPECT_LT(open(m_path.c_str(), O_RDWR | O_NOCTTY), 0);
  }

  ASSERT_TRUE(CloseHandle(m_port));
  m_port = CreateFile(L"COM9:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(m_port, INVALID_HANDLE_VALUE);
}

TEST_F(WinceTtySerial, LineSettingsReachTheTty)
{
  DCB settings{};
  ASSERT_TRUE(GetCommState(m_port, &settings));
  settings.BaudRate = 115200;
  settings.Parity = EVENPARITY;
  settings.StopBits = TWOSTOPBITS;
  ASSERT_TRUE(SetCommState(m_port, &settings));

  // The master side reads the slave's settings; a pseudo-terminal drops parity, which has no
  // meaning without a wire.
  termios tio{};
  ASSERT_EQ(tcgetattr(m_master, &tio), 0);
  EXPECT_EQ(cfgetospeed(&tio), static_cast<speed_t>(B115200));
  EXPECT_TRUE(tio.c_cflag & CSTOPB);
  EXPECT_EQ(tio.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
  EXPECT_FALSE(tio.c_lflag & (ICANON | ECHO));

  settings.BaudRate = 12345;
  EXPECT_FALSE(SetCommState(m_port, &settings));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WinceTtySerial, AMissingTtyCannotBeOpened)
{
  wince_register_tty(L"COM8:", "/dev/pts/no-such-tty");
  EXPECT_EQ(CreateFile(L"COM8:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  wince_unregister_device(L"COM8:");
}
