/*
 * Joins a worker thread that appends to a temporary file with the filter after it, which reads the
 * same file through a second handle. Appending raises m_bytes_written and reading raises
 * m_read_position, both under the filter lock; their difference is what a reader can be served at
 * once. The downloader side must open first, since it creates the file that the provider side
 * opens. A reader short of data sleeps on events and, once m_worker_done is set, drains the rest
 * and then gets -1.
 */
#include "streaming/MyBassFilters/MyBassFilterFileOutput.h"

#include "app/text/cp1251_convert.h"
#include "app/text/text_format.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_files.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/waits.h"

#include <algorithm>
#include <cstring>

namespace {

// A reader waiting for data looks at the counters again this often: the index event is
// auto-reset and wakes one waiter only, and prebuffering may take a signal meant for a reader.
constexpr DWORD kReaderRecheckMs = 100;

HANDLE openHostFile(const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
  std::string host;
  if (path.empty() || !io_host_path_w(path, host)) return INVALID_HANDLE_VALUE;
  return win_create_file_host(host, access, share, disposition);
}

// Resets the caller's variable, so a second close of the same handle, as in self_close_downloader
// and then the destructor, does nothing.
void closeFile(HANDLE& file)
{
  if (file == INVALID_HANDLE_VALUE) return;
  win_close_file(file);
  file = INVALID_HANDLE_VALUE;
}

}  // namespace

MyBassFilterFileOutput::MyBassFilterFileOutput(const char* name, const char* className, bool traceClose)
    : MyBassFilterBase(name), m_class_name(className), m_trace_close(traceClose)
{
  // Manual-reset, so that looking at it or waiting on it does not use the signal up, and set from
  // the start: with no worker running, a reader must find the end instead of waiting.
  m_worker_done = CreateEvent(nullptr, TRUE, TRUE, nullptr);
}

MyBassFilterFileOutput::~MyBassFilterFileOutput()
{
  // The derived filter has stopped its worker already: it ran the derived Worker.
  wait_worker(true, INFINITE);
  closeFile(m_write_handle);
  closeFile(m_read_handle);
  if (m_worker_done != nullptr) CloseHandle(m_worker_done);
}

std::string MyBassFilterFileOutput::function_name(const char* operation) const
{
  return m_class_name + "::" + operation;
}

std::string MyBassFilterFileOutput::narrow_output_path()
{
  // Larger than needed and cut at the first zero afterwards, so that no padding stays in the
  // string: a path of 10 characters starts with 21 bytes.
  std::string text(m_output_file.size() * 2 + 1, '\0');
  wide_to_cp1251_n(m_output_file.c_str(), text.data(), m_output_file.size() + 1);
  text.resize(std::strlen(text.c_str()));
  return text;
}

uint64_t MyBassFilterFileOutput::bytes_written()
{
  cFilterLock guard(*this, "MyBassFilterFileOutput::bytes_written");
  return m_bytes_written;
}

bool MyBassFilterFileOutput::worker_ended()
{
  return WaitForSingleObject(m_worker_done, 0) == WAIT_OBJECT_0;
}

// Belongs after the worker's last append_output, because readers take the byte count as final once
// they see the end. The event is set before the index signal so that a reader woken by that signal
// already finds it.
void MyBassFilterFileOutput::signal_worker_ended()
{
  SetEvent(m_worker_done);
  index_signal();
}

bool MyBassFilterFileOutput::append_output(const void* data, DWORD size, DWORD* written)
{
  cFilterLock guard(*this, "MyBassFilterFileOutput::append_output");
  *written = 0;
  const BOOL ok = win_write_file(m_write_handle, data, size, written);
  // A short write counts too, keeping the counter equal to what the file holds: 1000 of 4096 bytes
  // written adds 1000 and returns false.
  m_bytes_written += *written;
  return ok && *written == size;
}

// The caller holds the filter lock and has checked that count bytes are there. A failed read
// leaves m_read_position as it was.
int64_t MyBassFilterFileOutput::read_output(void* buffer, uint32_t count)
{
  DWORD got = 0;
  if (!win_read_file(m_read_handle, buffer, count, &got)) return -1;
  m_read_position += got;
  return got;
}

int64_t MyBassFilterFileOutput::read_provider(void* buffer, uint32_t length, uint32_t limit)
{
  // length is the amount worth waking for, limit the most to hand out. With length 4096, limit
  // 16384 and 10000 bytes available, 10000 are read; with limit 0, 4096. With only 1000 available
  // the reader waits, unless the worker has ended.
  const uint32_t wanted = limit != 0 ? limit : length;
  for (;;) {
    {
      cFilterLock guard(*this, "MyBassFilterFileOutput::read_provider");
      if (!read_allowed()) return -1;
      const uint64_t available = m_bytes_written > m_read_position ? m_bytes_written - m_read_position : 0;
      // The end is looked at under the lock after the counters: every byte written before it is
      // counted. Once nothing more comes the tail shorter than a request is served too, or the
      // episode's last frames would never play.
      const bool ended = worker_ended();
      if (available > 0 && (available >= length || ended))
        return read_output(buffer, static_cast<uint32_t>(std::min<uint64_t>(available, wanted)));
      if (ended) return -1;
    }
    const HANDLE handles[] = {m_index_event, m_stop_event, m_worker_done};
    // Waits with the lock released, or the worker could not append. New data, the worker's end and
    // the timeout lead to another look at the counters; the stop event and a failed wait end the
    // read with -1.
    const DWORD woke = WaitForMultipleObjects(3, handles, FALSE, kReaderRecheckMs);
    if (woke != WAIT_OBJECT_0 && woke != WAIT_OBJECT_0 + 2 && woke != WAIT_TIMEOUT) return -1;
  }
}

bool MyBassFilterFileOutput::seek_provider(uint64_t offset)
{
  const std::string name = function_name("seek_provider");
  cFilterLock guard(*this, name.c_str());
  uint64_t position = 0;
  // An offset above INT64_MAX would turn negative in the cast. One beyond the bytes written is not
  // refused here: read_provider then counts 0 available and waits for the worker to get there.
  if (m_read_handle == INVALID_HANDLE_VALUE || offset > static_cast<uint64_t>(INT64_MAX) ||
      !win_seek_file(m_read_handle, static_cast<int64_t>(offset), FILE_BEGIN, &position)) {
    log_message(1, "%s: cu_SetFilePointer %llu failed, win32 error %u", name.c_str(),
                static_cast<unsigned long long>(offset), static_cast<unsigned>(GetLastError()));
    return false;
  }
  m_read_position = position;
  log_message(5, "%s: m_fptrr %llu", name.c_str(), static_cast<unsigned long long>(position));
  return true;
}

int MyBassFilterFileOutput::self_open_downloader()
{
  const std::string name = function_name("self_open_downloader");
  log_message(5, "%s: enter", name.c_str());
  {
    cFilterLock guard(*this, name.c_str());
    m_bytes_written = 0;
    m_read_position = 0;
    self_reset_output();
  }
  // Empties the output of an earlier run; sharing for reading lets the provider open the file
  // while the worker writes.
  m_write_handle = openHostFile(m_output_file, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  int state = eStateOpened;
  if (m_write_handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    log_message(1, "%s: could not open TS temporary file %s for read. %s", name.c_str(),
                narrow_output_path().c_str(), win32_error_text(error).c_str());
    self_close_downloader();
    state = eStateIoError;
  } else {
    // Reset before the worker starts, so that no signal of its first records is lost.
    ResetEvent(m_index_event);
    ResetEvent(m_worker_done);
    if (!start_worker()) {
      // No worker will signal the end now, so it is set again here for readers.
      SetEvent(m_worker_done);
      self_close_downloader();
      state = eStateLowMemory;
    }
  }
  // Stored last, because self_close_downloader on the failure paths sets eStateClosed.
  m_state = state;
  log_message(5, "%s: exit", name.c_str());
  return state;
}

int MyBassFilterFileOutput::self_wait_downloader(DWORD timeoutMs)
{
  return wait_worker_state(function_name("self_wait_downloader").c_str(), timeoutMs);
}

void MyBassFilterFileOutput::self_close_downloader()
{
  const std::string name = function_name("self_close_downloader");
  if (m_trace_close) log_message(5, "%s", name.c_str());
  // Must come before the lock: the worker takes the same lock in append_output, so waiting while
  // holding it could hang both. Once the wait is over nothing writes through the handle any more.
  wait_worker(true, INFINITE);
  cFilterLock guard(*this, name.c_str());
  closeFile(m_write_handle);
  m_state = eStateClosed;
}

HANDLE MyBassFilterFileOutput::open_output_for_reading()
{
  // Sharing for writing is required while the worker's write handle is open; without it this open
  // would fail.
  return openHostFile(m_output_file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

// Takes ownership of the handle and closes the one before it. The file must stand at its start, as
// the position is counted from 0.
void MyBassFilterFileOutput::attach_read_handle(HANDLE file)
{
  cFilterLock guard(*this, "MyBassFilterFileOutput::attach_read_handle");
  closeFile(m_read_handle);
  m_read_handle = file;
  m_read_position = 0;
}

int MyBassFilterFileOutput::self_open_provider()
{
  HANDLE file = open_output_for_reading();
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    log_message(1, "%s: could not open TS temporary file %s for read. %s", function_name("self_open_provider").c_str(),
                narrow_output_path().c_str(), win32_error_text(error).c_str());
    return eStateOpenReadFailed;
  }
  attach_read_handle(file);
  return eStateOpened;
}

void MyBassFilterFileOutput::self_close_provider()
{
  cFilterLock guard(*this, "MyBassFilterFileOutput::self_close_provider");
  closeFile(m_read_handle);
}

void MyBassFilterFileOutput::self_delete_tmp_files()
{
  if (m_output_file.empty()) return;
  const std::string path = narrow_output_path();
  if (!win_delete_file_a(path.c_str())) {
    const DWORD error = GetLastError();
    log_message(1, "%s: could not open TS temporary file %s for read. %s",
                function_name("self_delete_tmp_files").c_str(), path.c_str(), win32_error_text(error).c_str());
  }
}
