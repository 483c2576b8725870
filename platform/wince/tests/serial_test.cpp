/*
 * Tests the serial calls against a model of the line's far end. The fixture registers COM5: with a
 * factory that hands out m_line, so a test can act as the program through m_port and as the remote
 * device through m_line. Bytes given to receive() wait for ReadFile, while WriteFile ends up in
 * transmit(), which records the data and answers. Read timeouts decide whether readNow() returns
 * at once or blocks, so tests set them before reading. Threads that use the port are ended before
 * TearDown closes it.
 */
#include "platform/wince/tests/wince_test_threads.h"

#include "platform/clock/clock.h"
#include "platform/wince/cSerialPortModel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace {

// The far end of the line: answers every frame the program writes with "ok".
class cEchoingEnd : public cSerialPortModel {
public:
  std::string written()
  {
    // The copy is made under the lock, so a test can look at the text while another thread is
    // writing.
    std::lock_guard<std::mutex> guard(m_writtenLock);
    return m_written;
  }

protected:
  void transmit(const uint8_t* data, size_t size) override
  {
    {
      // The inner block frees the lock before receive() runs, so the answer is never delivered
      // while the record is locked.
      std::lock_guard<std::mutex> guard(m_writtenLock);
      m_written.append(reinterpret_cast<const char*>(data), size);
    }
    receive("ok", 2);
  }

private:
  std::mutex m_writtenLock;
  std::string m_written;
};

class WinceSerial : public testing::Test {
protected:
  void SetUp() override
  {
    // The factory returns the same model at every open, which keeps m_line and the port joined
    // even after a test reopens it.
    wince_register_device(L"COM5:", [this] { return m_line; });
    m_port = CreateFile(L"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(m_port, INVALID_HANDLE_VALUE);
  }

  void TearDown() override
  {
    // The port is closed before its name is removed, and the factory, which holds this fixture, is
    // gone before the fixture is.
    CloseHandle(m_port);
    wince_unregister_device(L"COM5:");
  }

  void setReadTimeouts(DWORD interval, DWORD multiplier, DWORD constant)
  {
    // The two zeros are the write timeouts, which these tests leave unused.
    COMMTIMEOUTS timeouts{interval, multiplier, constant, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(m_port, &timeouts));
  }

  // Despite the name, this waits as long as the current timeouts say. MAXDWORD, 0, 0 makes it
  // return at once with whatever is there, while three zeros make it wait for the full size.
  std::string readNow(DWORD size)
  {
    std::vector<char> buffer(size);
    DWORD count = 0;
    EXPECT_TRUE(ReadFile(m_port, buffer.data(), size, &count, nullptr));
    return std::string(buffer.data(), count);
  }

  std::shared_ptr<cEchoingEnd> m_line = std::make_shared<cEchoingEnd>();
  HANDLE m_port = INVALID_HANDLE_VALUE;
};

}  // namespace

TEST_F(WinceSerial, ListenerTakesABurstInChunksAndStopsWhenTheMaskIsSetAgain)
{
  setReadTimeouts(MAXDWORD, 0, 0);
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR | EV_BREAK | EV_ERR));
  // The listener fills this without a lock; the test reads it once the thread has ended.
  std::vector<std::string> chunks;
  const std::string burst = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  HANDLE drained = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> stopping{false};
  HANDLE listener = startThread([&] {
    size_t total = 0;
    for (;;) {
      DWORD events = 0;
      // An error code is returned as the thread's result, so a failed wait would show up against
      // the 0 expected at the end.
      if (!WaitCommEvent(m_port, &events, nullptr)) return GetLastError();
      if (stopping) return events;
      if (events & EV_RXCHAR) {
        // One event may stand for many bytes, so reading goes on until nothing is left. If the 40
        // bytes are all there, the chunks are 16, 16 and 8.
        for (std::string chunk = readNow(16); !chunk.empty(); chunk = readNow(16)) {
          chunks.push_back(chunk);
          total += chunk.size();
        }
      }
      // Signals after the whole burst is read, so the test does not begin stopping the thread
      // halfway through it.
      if (total >= burst.size()) SetEvent(drained);
    }
  });

  m_line->receive(burst.data(), burst.size());
  ASSERT_EQ(WaitForSingleObject(drained, kWaitBound), WAIT_OBJECT_0);
  // Setting the mask again ends a wait in progress; the listener may be between its stopping
  // check and its next wait, so the reset is repeated until it has ended.
  stopping = true;
  DWORD mask = 0;
  // The current mask is read back so that setting it again changes nothing except ending the wait.
  ASSERT_TRUE(GetCommMask(m_port, &mask));
  // Ended by the mask alone: no events.
  EXPECT_EQ(repeatUntilEnded(listener, [&] { SetCommMask(m_port, mask); }), 0u);

  std::string joined;
  for (const std::string& chunk : chunks) {
    EXPECT_LE(chunk.size(), 16u);
    joined += chunk;
  }
  EXPECT_EQ(joined, burst);
  CloseHandle(drained);
}

TEST_F(WinceSerial, WrittenBytesReachTheFarEndWhichAnswers)
{
  setReadTimeouts(MAXDWORD, 0, 0);
  EXPECT_EQ(readNow(16), "");
  DWORD written = 0;
  ASSERT_TRUE(WriteFile(m_port, "\x01\x02\x01\x02", 4, &written, nullptr));
  EXPECT_EQ(written, 4u);
  // The bytes are at the far end, and the answer is ready to read, by the time WriteFile has
  // returned.
  EXPECT_EQ(m_line->written(), "\x01\x02\x01\x02");
  EXPECT_EQ(readNow(16), "ok");
}

TEST_F(WinceSerial, ReadsFollowTheirTimeouts)
{
  // Program time runs 100 times faster here, so the 10000 ms timeout below takes about 100 ms of
  // real time.
  clock_set_time_scale(100);
  m_line->receive("ab", 2);

  // A total time-out gives what came when it passes.
  setReadTimeouts(0, 0, 10000);
  const uint32_t before = GetTickCount();
  EXPECT_EQ(readNow(4), "ab");
  // Unsigned subtraction gives the right elapsed time even if the tick count wraps between the two
  // readings.
  EXPECT_GE(GetTickCount() - before, 10000u);
  // The rest waits on the host's work, with bounds of program time: back to the host's pace.
  clock_set_time_scale(1);

  // All time-outs 0 wait for the whole count.
  setReadTimeouts(0, 0, 0);
  HANDLE sender = startThread([this] {
    m_line->receive("cd", 2);
    m_line->receive("ef", 2);
    return DWORD{0};
  });
  // Two bytes are not enough to end this read; it joins both deliveries to reach the four asked
  // for.
  EXPECT_EQ(readNow(4), "cdef");
  EXPECT_EQ(joinThread(sender), 0u);
}

TEST_F(WinceSerial, PurgeEndsAPendingReadAndClearsWhatWaits)
{
  // With no timeouts and one byte of the four, the read cannot end by itself, so it takes the
  // abort to finish it.
  setReadTimeouts(0, 0, 0);
  HANDLE reader = startThread([this] { return static_cast<DWORD>(readNow(4).size()); });
  m_line->receive("x", 1);
  // The reader either has the byte already or finds it; the abort then ends its read.
  EXPECT_LE(repeatUntilEnded(reader, [this] { PurgeComm(m_port, PURGE_RXABORT); }), 1u);

  m_line->receive("yz", 2);
  // PURGE_RXCLEAR throws away bytes already received, which the immediate read below then fails to
  // find.
  ASSERT_TRUE(PurgeComm(m_port, PURGE_RXCLEAR));
  setReadTimeouts(MAXDWORD, 0, 0);
  EXPECT_EQ(readNow(4), "");
}

TEST_F(WinceSerial, EventsOfTheMaskAreKeptUntilWaitedFor)
{
  // EV_RXCHAR and EV_RING are left out of the mask, so the byte and the ring below raise no
  // reported event, though the byte still counts in cbInQue.
  ASSERT_TRUE(SetCommMask(m_port, EV_BREAK | EV_CTS | EV_ERR));
  m_line->receive("r", 1);
  m_line->setModemStatus(MS_CTS_ON);
  m_line->raiseEvents(EV_BREAK | EV_RING, CE_BREAK);
  DWORD events = 0;
  ASSERT_TRUE(WaitCommEvent(m_port, &events, nullptr));
  EXPECT_EQ(events, EV_BREAK | EV_CTS);

  DWORD errors = 0;
  COMSTAT status{};
  ASSERT_TRUE(ClearCommError(m_port, &errors, &status));
  EXPECT_EQ(errors, CE_BREAK);
  EXPECT_EQ(status.cbInQue, 1u);
  // The first call cleared the errors as it reported them, so this one finds none; it also shows
  // that the status pointer may be null.
  ASSERT_TRUE(ClearCommError(m_port, &errors, nullptr));
  EXPECT_EQ(errors, 0u);
  DWORD lines = 0;
  ASSERT_TRUE(GetCommModemStatus(m_port, &lines));
  EXPECT_EQ(lines, MS_CTS_ON);
}

TEST_F(WinceSerial, BytesBeyondTheReceiveBufferAreLostWithAnOverrun)
{
  ASSERT_TRUE(SetupComm(m_port, 8, 8));
  ASSERT_TRUE(SetCommMask(m_port, EV_RXCHAR | EV_ERR));
  // The buffer holds 8 bytes, so "01234567" stays and the last two are dropped. The older bytes
  // are kept, and CE_RXOVER records the loss.
  m_line->receive("0123456789", 10);
  DWORD events = 0;
  ASSERT_TRUE(WaitCommEvent(m_port, &events, nullptr));
  EXPECT_EQ(events, EV_RXCHAR | EV_ERR);
  DWORD errors = 0;
  ClearCommError(m_port, &errors, nullptr);
  EXPECT_EQ(errors, CE_RXOVER);
  setReadTimeouts(MAXDWORD, 0, 0);
  EXPECT_EQ(readNow(16), "01234567");
}

TEST_F(WinceSerial, LineSettingsStartAt9600EightNoneOneAndAreChecked)
{
  DCB settings{};
  ASSERT_TRUE(GetCommState(m_port, &settings));
  EXPECT_EQ(settings.BaudRate, 9600u);
  EXPECT_EQ(settings.ByteSize, 8);
  EXPECT_EQ(settings.Parity, NOPARITY);
  EXPECT_EQ(settings.StopBits, ONESTOPBIT);

  struct Case {
    DWORD baud;
    BYTE byteSize;
    BYTE parity;
    BYTE stopBits;
    BOOL accepted;
  };
  // The accepted setting comes first and the five others break one field each: speed 0, 4 or 9
  // data bits, parity 5, and stop bits 3.
  const Case cases[] = {
      {115200, 8, NOPARITY, ONESTOPBIT, TRUE}, {0, 8, NOPARITY, ONESTOPBIT, FALSE},
      {9600, 4, NOPARITY, ONESTOPBIT, FALSE},  {9600, 9, NOPARITY, ONESTOPBIT, FALSE},
      {9600, 7, 5, ONESTOPBIT, FALSE},         {9600, 8, EVENPARITY, 3, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.baud << " " << int{c.byteSize} << int{c.parity} << int{c.stopBits});
    DCB wanted = settings;
    wanted.BaudRate = c.baud;
    wanted.ByteSize = c.byteSize;
    wanted.Parity = c.parity;
    wanted.StopBits = c.stopBits;
    EXPECT_EQ(SetCommState(m_port, &wanted), c.accepted);
  }
  DCB now{};
  GetCommState(m_port, &now);
  // Still the speed of the accepted case, so none of the refused settings was applied.
  EXPECT_EQ(now.BaudRate, 115200u);
  EXPECT_FALSE(SetCommState(m_port, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(WinceSerial, PortIsOpenedOnceAndHearsNothingWhileClosed)
{
  // The fixture already holds the port open, and a second open is refused, not shared.
  EXPECT_EQ(CreateFile(L"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
            INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  CloseHandle(m_port);
  m_line->receive("lost", 4);
  // The new handle goes back into m_port, so that TearDown closes it and not the old one.
  m_port = CreateFile(L"COM5:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(m_port, INVALID_HANDLE_VALUE);
  setReadTimeouts(MAXDWORD, 0, 0);
  EXPECT_EQ(readNow(8), "");
}

TEST(WinceSerialCalls, OtherDevicesAndBadHandlesRefuseThem)
{
  // A device model with nothing serial about it: it can be opened as a file, but comm calls on its
  // handle are not supported.
  class cPinDevice : public cDeviceModel {};
  wince_register_device(L"GPI1:", [] { return std::make_shared<cPinDevice>(); });
  HANDLE pins = CreateFile(L"GPI1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  DWORD mask = 0;
  EXPECT_FALSE(SetCommMask(pins, EV_RXCHAR));
  EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
  // A handle that names nothing gives a different error from an open device of another kind.
  EXPECT_FALSE(GetCommMask(INVALID_HANDLE_VALUE, &mask));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  CloseHandle(pins);
  wince_unregister_device(L"GPI1:");
}
