/*
 * Runs the serial port class against an in-memory line. The fixture registers a model device as
 * COM5:, the port under test opens it by that name, and the test plays the far end through m_line.
 * Received bytes come up through Read() or through the listener's callback, where cChunks gathers
 * them under a lock; bytes the port writes end up in cRecordingLine. Waits for chunks and for the
 * listener's end carry a ten second bound, so a lost byte shows as a failed check and not as a
 * hung run.
 */
#include "boardctl/SerialEx/CSerialEx.h"

#include "platform/clock/clock.h"
#include "platform/wince/cSerialPortModel.h"
#include "platform/wince/wince.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr auto kBound = std::chrono::seconds(10);
constexpr DWORD kWaitStopMs = 10000;

// The far end of the line, in memory; records what the port writes.
class cRecordingLine : public cSerialPortModel {
public:
  // Returns a copy made under the lock, so a test can compare it while another thread may still be
  // transmitting.
  std::string written()
  {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_written;
  }

protected:
  void transmit(const uint8_t* data, size_t size) override
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_written.append(reinterpret_cast<const char*>(data), size);
  }

private:
  std::mutex m_lock;
  std::string m_written;
};

// Collects the chunks the listener hands over.
class cChunks {
public:
  CSerialEx::DataCallback callback()
  {
    // The lambda keeps a bare pointer to this object, so the collector has to outlive the port.
    // The tests declare chunks before port, which destroys the port first.
    return [this](const BYTE* data, DWORD count) {
      std::lock_guard<std::mutex> guard(m_lock);
      m_chunks.emplace_back(reinterpret_cast<const char*>(data), count);
      m_changed.notify_all();
    };
  }

  // Waits until the chunks add up to `total` bytes.
  std::vector<std::string> waitForBytes(size_t total)
  {
    std::unique_lock<std::mutex> guard(m_lock);
    // Sums the sizes afresh at each wake-up, as chunks may be of any length. On a timeout the
    // chunks so far are still returned, and the caller's comparison then shows what is missing.
    m_changed.wait_for(guard, kBound, [&] {
      size_t sum = 0;
      for (const std::string& chunk : m_chunks) sum += chunk.size();
      return sum >= total;
    });
    return m_chunks;
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  std::vector<std::string> m_chunks;
};

class SerialEx : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    // The factory hands out the same m_line at each open, which is how the test keeps hold of the
    // far end. It captures the fixture, so TearDown must unregister the name before the fixture
    // goes.
    wince_register_device(L"COM5:", [this] { return m_line; });
  }

  void TearDown() override { wince_unregister_device(L"COM5:"); }

  std::shared_ptr<cRecordingLine> m_line = std::make_shared<cRecordingLine>();
  cBoardLogCapture m_log;
};

}  // namespace

TEST_F(SerialEx, ABurstReachesTheCallbackInChunksOfSixteen)
{
  cChunks chunks;
  CSerialEx port;
  ASSERT_EQ(port.Open(L"COM5:", 0, 0, true, chunks.callback()), 0);
  // 10 digits, 26 small letters and 4 capitals make 40 bytes, so the expected chunks are 16, 16
  // and 8.
  const std::string burst = "0123456789abcdefghijklmnopqrstuvwxyzABCD";
  m_line->receive(burst.data(), burst.size());
  EXPECT_EQ(chunks.waitForBytes(burst.size()),
            (std::vector<std::string>{burst.substr(0, 16), burst.substr(16, 16), burst.substr(32)}));
}

TEST_F(SerialEx, OpeningAnOpenPortFailsAndLeavesItOpen)
{
  cChunks chunks;
  CSerialEx port;
  ASSERT_EQ(port.Open(L"COM5:", 0, 0, true, chunks.callback()), 0);
  EXPECT_EQ(port.Open(L"COM5:", 0, 0, true, chunks.callback()), CSerialBase::kErrorAlreadyInitialized);
  EXPECT_EQ(port.lastError(), CSerialBase::kErrorAlreadyInitialized);

  // Still the first open: it writes and its listener still delivers.
  EXPECT_EQ(port.Write("ping"), 0);
  EXPECT_EQ(m_line->written(), "ping");
  m_line->receive("pong", 4);
  EXPECT_EQ(chunks.waitForBytes(4), std::vector<std::string>{"pong"});

  // A second port object cannot take the line while the first holds it.
  CSerialEx other;
  EXPECT_EQ(other.Open(L"COM5:", 0, 0, false, nullptr), static_cast<LONG>(ERROR_ACCESS_DENIED));
}

TEST_F(SerialEx, StoppingAnIdleListenerEndsIt)
{
  CSerialEx port;
  // A null callback is accepted along with a listener; no data arrives in this test, so nothing
  // has to be delivered.
  ASSERT_EQ(port.Open(L"COM5:", 0, 0, true, nullptr), 0);
  ASSERT_TRUE(port.listening());
  // Bounded: a listener left blocked in its event wait would time out here.
  EXPECT_EQ(port.stopListener(kWaitStopMs), 0);
  EXPECT_FALSE(port.listening());
  // A stopped listener can be started again on the same open port. Close() then has to end this
  // second one by itself.
  EXPECT_EQ(port.StartListener(), 0);
  EXPECT_EQ(port.Close(), 0);
  EXPECT_FALSE(port.listening());
}

TEST_F(SerialEx, AClosedPortRefusesEveryOperation)
{
  CSerialEx port;
  char buffer[4];
  const LONG invalid = ERROR_INVALID_HANDLE;
  EXPECT_EQ(port.Close(), invalid);
  EXPECT_EQ(port.Write("x"), invalid);
  EXPECT_EQ(port.Read(buffer, sizeof buffer), invalid);
  EXPECT_EQ(port.Purge(), invalid);
  EXPECT_EQ(port.setMask(EV_RXCHAR), invalid);
  EXPECT_EQ(port.waitEvent(), invalid);
  EXPECT_EQ(port.configureLine(9600, 8, NOPARITY, ONESTOPBIT), invalid);
  // The getter returns the rate itself, so -1 marks the failure and the reason is left in
  // lastError().
  EXPECT_EQ(port.getBaudRate(), -1);
  EXPECT_EQ(port.lastError(), invalid);
  EXPECT_EQ(m_line->written(), "");
}

TEST_F(SerialEx, OpenSetsTheDefaultLineAndKindsAreChecked)
{
  CSerialEx port;
  ASSERT_EQ(port.Open(L"COM5:", 64, 64, false, nullptr), 0);
  EXPECT_EQ(port.getBaudRate(), 9600);
  EXPECT_EQ(port.getDataBits(), 8);
  EXPECT_EQ(port.getParity(), NOPARITY);
  EXPECT_EQ(port.getStopBits(), ONESTOPBIT);
  EXPECT_EQ(port.getEventMask(), EV_BREAK | EV_ERR | EV_RXCHAR);
  // Non-blocking reads: nothing there gives nothing at once.
  char buffer[4];
  // Starts at a value other than zero, so that the zero below proves Read() wrote the count.
  DWORD count = 7;
  EXPECT_EQ(port.Read(buffer, sizeof buffer, &count), 0);
  EXPECT_EQ(count, 0u);

  struct {
    int kind;
    LONG expected;
    LONG reported;
  } const handshakes[] = {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}, {3, CSerialBase::kErrorInvalidArg, 2}};
  for (const auto& row : handshakes) {
    EXPECT_EQ(port.setHandshaking(row.kind), row.expected) << row.kind;
    EXPECT_EQ(port.getHandshaking(), row.reported) << row.kind;
  }
  EXPECT_EQ(port.setReadTimeouts(2), CSerialBase::kErrorInvalidArg);

  ASSERT_EQ(port.configureLine(19200, 7, EVENPARITY, TWOSTOPBITS), 0);
  EXPECT_EQ(port.getBaudRate(), 19200);
  EXPECT_EQ(port.getDataBits(), 7);
  EXPECT_EQ(port.getParity(), EVENPARITY);
  EXPECT_EQ(port.getStopBits(), TWOSTOPBITS);
}

TEST_F(SerialEx, LineTroublePurgesWhatWaitsAndIsLogged)
{
  struct {
    DWORD events;
    DWORD lineErrors;
    const char* line;
  } const cases[] = {
      {EV_BREAK, 0, "Keyboard COM: Break detected on input."},
      {EV_ERR, CE_FRAME, "Keyboard COM: An internal error occurred."},
  };
  for (const auto& row : cases) {
    CSerialEx port;
    // A new port for each case: it goes out of scope at the end of the turn, which frees the line
    // for the next Open().
    ASSERT_EQ(port.Open(L"COM5:", 0, 0, false, nullptr), 0);
    // The bytes must be waiting before the trouble is raised, or the empty read at the end would
    // prove nothing. With no listener running, the test makes the wait, take and handle steps
    // itself.
    m_line->receive("lost", 4);
    m_line->raiseEvents(row.events, row.lineErrors);
    ASSERT_EQ(port.waitEvent(), 0);
    port.OnEvent(port.takeEvents(), port.GetError());
    EXPECT_TRUE(m_log.waitFor(row.line)) << row.line;
    char buffer[8];
    DWORD count = 0;
    EXPECT_EQ(port.Read(buffer, sizeof buffer, &count), 0);
    EXPECT_EQ(count, 0u) << row.line;
  }
}
