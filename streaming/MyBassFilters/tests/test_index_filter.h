// A small transforming filter for the tests of the chain: its worker appends the index records
// that the test hands it, one batch at a time, and ends when told (with the result told) or
// when stopped. Its reading side only records where it was positioned; every chain operation
// it sees is written to a shared journal.
#pragma once

#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/waits.h"
#include "streaming/MyBassFilters/MyBassFilterBase.h"

#include <deque>
#include <mutex>
#include <string>
#include <vector>

class cTestIndexFilter : public MyBassFilterBase {
public:
  struct Record {
    uint64_t timestamp;
    uint32_t length;
    uint32_t duration;
  };

  cTestIndexFilter(const char* name, std::vector<std::string>* journal = nullptr)
      : MyBassFilterBase(name), m_journal(journal)
  {
    m_more = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  }
  ~cTestIndexFilter() override
  {
    wait_worker(true, INFINITE);
    CloseHandle(m_more);
  }

  // Records for the worker to index next (one batch, one signal).
  void feed(std::vector<Record> batch)
  {
    {
      std::lock_guard<std::mutex> guard(m_feedLock);
      m_batches.push_back(std::move(batch));
    }
    SetEvent(m_more);
  }
  // The worker ends with `result` once it has indexed what was fed.
  void finish(MyBassFilterWorkerResult result = eResultFinished)
  {
    {
      std::lock_guard<std::mutex> guard(m_feedLock);
      m_finish = true;
      m_finishResult = result;
    }
    SetEvent(m_more);
  }

  uint32_t timeBase = 1000;
  bool withWorker = true;
  int openResult = eStateOpened;
  int openProviderResult = eStateOpened;
  std::wstring outputPath;
  int breakCode = 0;
  bool openCalled = false;

  uint64_t seekedTo = UINT64_MAX;

  uint64_t length_provider() override { return 0; }
  int64_t read_provider(void*, uint32_t length, uint32_t limit) override
  {
    lastRead = {length, limit};
    return readResult;
  }
  bool seek_provider(uint64_t offset) override
  {
    seekedTo = offset;
    return true;
  }
  bool tellg_provider(uint64_t* position) override
  {
    *position = seekedTo;
    return true;
  }
  std::pair<uint32_t, uint32_t> lastRead{0, 0};
  int64_t readResult = -1;

  int self_open_downloader() override
  {
    note("open");
    openCalled = true;
    if (openResult != eStateOpened) return openResult;
    index_reset(timeBase);
    if (withWorker && !start_worker()) return eStateLowMemory;
    return eStateOpened;
  }
  int self_open_provider() override
  {
    note("open_provider");
    return openProviderResult;
  }
  void self_close_provider() override { note("close_provider"); }
  void self_close_downloader() override
  {
    note("close");
    wait_worker(true, INFINITE);
    m_state = eStateClosed;
  }
  int self_wait_downloader(DWORD timeoutMs) override
  {
    return wait_worker_state("cTestIndexFilter::self_wait_downloader", timeoutMs);
  }
  std::wstring self_output_file() override { return outputPath; }
  void self_delete_tmp_files() override { note("delete"); }
  void self_rewind_provider() override { note("rewind"); }
  int self_break_code() override { return breakCode; }

  MyBassFilterWorkerResult Worker() override
  {
    for (;;) {
      std::vector<Record> batch;
      bool finish = false;
      MyBassFilterWorkerResult result = eResultFinished;
      {
        std::lock_guard<std::mutex> guard(m_feedLock);
        if (!m_batches.empty()) {
          batch = std::move(m_batches.front());
          m_batches.pop_front();
        } else if (m_finish) {
          finish = true;
          result = m_finishResult;
        }
      }
      if (finish) return result;
      if (!batch.empty()) {
        for (const Record& record : batch) index_add(record.timestamp, record.length, record.duration);
        index_signal();
        continue;
      }
      const HANDLE handles[] = {m_stop_event, m_more};
      if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0) return eResultStopped;
    }
  }

private:
  void note(const char* what)
  {
    if (m_journal) m_journal->push_back(std::string(name()) + "." + what);
  }

  std::vector<std::string>* m_journal;
  HANDLE m_more;
  std::mutex m_feedLock;
  std::deque<std::vector<Record>> m_batches;
  bool m_finish = false;
  MyBassFilterWorkerResult m_finishResult = eResultFinished;
};
