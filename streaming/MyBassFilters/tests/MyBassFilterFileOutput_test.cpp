// The output side the transforming filters share, under a worker the test drives: readers get
// whole requests while it runs and the tail once it has ended, and none of several readers
// waiting at its end is left waiting, though the index event wakes one waiter only.
#include "streaming/MyBassFilters/MyBassFilterFileOutput.h"

#include "platform/wince/events.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <string>
#include <vector>

namespace {

const wchar_t kOutput[] = L"/Internal Card/RUNTIME/TMP/out.bin";

// Writes what the test queues, one index record per piece, until told to end.
class cScriptedOutput : public MyBassFilterFileOutput {
public:
  cScriptedOutput() : MyBassFilterFileOutput("scripted", "cScriptedOutput", true) { set_output_file(kOutput); }
  // The worker uses the mutex, condition and queue declared in this class, so it must be finished
  // before they are destroyed. Calling end() first matters: without it the worker would keep
  // polling an empty queue and the infinite wait would not return.
  ~cScriptedOutput() override
  {
    end();
    wait_worker(true, INFINITE);
  }

  uint64_t length_provider() override { return 0; }
  bool tellg_provider(uint64_t* position) override
  {
    *position = m_read_position;
    return true;
  }

  // Runs on the test's thread; the notify spares the worker the rest of its 10 ms wait.
  void queue(const std::string& piece)
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_pieces.push_back(piece);
    m_changed.notify_all();
  }
  void end()
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_ended = true;
    m_changed.notify_all();
  }

  // Takes one piece at a time under the mutex, then writes and indexes it with the mutex released,
  // so queue() and end() are not held up by file output.
  MyBassFilterWorkerResult Worker() override
  {
    for (;;) {
      std::string piece;
      {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Setting the stop event does not notify this condition, so the wait times out every 10 ms
        // to look for a stop request.
        while (!m_changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return !m_pieces.empty() || m_ended; })) {
          if (stop_requested()) {
            lock.unlock();
            signal_worker_ended();
            return eResultStopped;
          }
        }
        // The wait also ends for m_ended, but only an empty queue leaves the loop: pieces queued
        // before end() are still written.
        if (m_pieces.empty()) break;
        piece = m_pieces.front();
        m_pieces.pop_front();
      }
      DWORD written = 0;
      if (!append_output(piece.data(), static_cast<DWORD>(piece.size()), &written)) return eResultErrorWriteFailed;
      // Each record lasts 100 ms and starts where the previous one stopped: pieces of 6, 2 and 2
      // bytes start at 0, 100 and 200.
      index_add(index_count() * 100, written, 100);
      index_signal();
    }
    signal_worker_ended();
    return eResultFinished;
  }

private:
  // Guards m_pieces and m_ended, which the test's thread and the worker share.
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::deque<std::string> m_pieces;
  bool m_ended = false;
};

class cFileOutputTest : public ::testing::Test {
protected:
  // The output file is created in this folder when the downloader opens, so the folder has to
  // exist first.
  void SetUp() override { m_root.makeDir("/Internal Card/RUNTIME/TMP"); }

  // Turns a failed read into the text "-1" and cuts a short read to the bytes received, so one
  // string comparison covers both count and content.
  static std::string readOnce(cScriptedOutput& output, uint32_t length)
  {
    std::string buffer(length, '\0');
    const int64_t got = output.read_provider(buffer.data(), length, 0);
    return got < 0 ? std::string("-1") : buffer.substr(0, static_cast<size_t>(got));
  }

  cTempDeviceRoot m_root;
};

TEST_F(cFileOutputTest, WholeRequestsWhileTheWorkerRunsThenTheTailThenTheEnd)
{
  cScriptedOutput output;
  ASSERT_EQ(output.open_downloader(), eStateOpened);
  output.queue("abcdef");
  EXPECT_EQ(readOnce(output, 4), "abcd");
  // Two bytes are there, four asked: the read waits for more rather than serving a part.
  auto waiting = std::async(std::launch::async, [&] { return readOnce(output, 4); });
  // A timeout here means the reader is still blocked with only "ef" available.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  output.queue("gh");
  EXPECT_EQ(waiting.get(), "efgh");
  output.queue("ij");
  output.end();
  EXPECT_EQ(output.wait_downloader(INFINITE), eStateSucceeded);
  EXPECT_EQ(readOnce(output, 4), "ij") << "the tail once nothing more comes";
  // All 10 bytes have been read and the worker has ended, so there is no tail left to serve.
  EXPECT_EQ(readOnce(output, 4), "-1");
  EXPECT_TRUE(output.seek_provider(2));
  EXPECT_EQ(readOnce(output, 3), "cde");
  // Counts what was written, 6 + 2 + 2, regardless of the reads and the seek back.
  EXPECT_EQ(output.bytes_written(), 10u);
  output.close_downloader();
  EXPECT_EQ(readOnce(output, 4), "-1") << "no read side after the close";
}

TEST_F(cFileOutputTest, EveryReaderWaitingAtTheWorkersEndReturns)
{
  cScriptedOutput output;
  ASSERT_EQ(output.open_downloader(), eStateOpened);
  // Both wait for more than will ever come; one index signal at the end could wake only one.
  auto reader = std::async(std::launch::async, [&] { return readOnce(output, 100); });
  // The single piece is indexed as 0 to 100 ms, far short of 60000.
  auto prebuffer = std::async(std::launch::async, [&] { return output.prebuffer_to(60000); });
  output.queue("last");
  output.end();
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reader.get(), "last");
  ASSERT_EQ(prebuffer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_FALSE(prebuffer.get()) << "the time lies beyond what was indexed";
  output.close_downloader();
}

TEST_F(cFileOutputTest, StopReleasesAWaitingReader)
{
  cScriptedOutput output;
  ASSERT_EQ(output.open_downloader(), eStateOpened);
  auto reader = std::async(std::launch::async, [&] { return readOnce(output, 100); });
  // Nothing was queued, so the released reader has no tail to return and gets -1.
  SetEvent(output.stop_event());
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(reader.get(), "-1");
  output.close_downloader();
}

TEST_F(cFileOutputTest, AnOutputThatCannotBeCreatedFailsTheOpenAndIsLogged)
{
  struct sLog {
    std::vector<std::string> lines;
    static void callback(int, int, const char* text, void* self) { static_cast<sLog*>(self)->lines.push_back(text); }
  } log;
  // Declared after log, so it is destroyed first and its callback pointer stays valid throughout
  // its life.
  cScriptedOutput output;
  output.set_log_callback(&sLog::callback, &log);
  output.set_output_file(L"/Internal Card/RUNTIME/NOWHERE/out.bin");
  EXPECT_EQ(output.open_downloader(), eStateIoError);
  bool named = false;
  // Matches only the start of a line, since the text after "for read. " is not compared.
  for (const std::string& line : log.lines)
    named = named || line.rfind("SVRAPI: cScriptedOutput::self_open_downloader: could not open TS temporary file "
                                "/Internal Card/RUNTIME/NOWHERE/out.bin for read. ",
                                0) == 0;
  EXPECT_TRUE(named);
}

}  // namespace
