/*
 * Provides what the streaming filters share: the frame index, the chain of parents, the worker
 * thread, the BASS file callbacks and logging. Requests travel along m_parent: opening and waiting
 * begin at the far end of the chain, closing begins at this filter. A worker appends records with
 * index_add and calls index_signal, while prebuffer_to scans the same records until the start time
 * is covered and then seeks there. The filter lock guards the index, the worker handle and the
 * break subscription. A worker must be collected with wait_worker before start_worker can run
 * another.
 */
#include "streaming/MyBassFilters/MyBassFilterBase.h"

#include "app/text/cp1251_convert.h"
#include "keyhub/btnhub.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"
#include "sound/waits/cWaitSound.h"

#include <cstdio>
#include <cwchar>
#include <new>

namespace {

constexpr int kStopKey = 0x1000;
// A formatted line beyond this is taken as a failure of memory, not grown further.
constexpr size_t kLogLimit = 16u * 1024 * 1024;
constexpr const char kLogPrefix[] = "SVRAPI: ";
constexpr const char kLowMemory[] = "<low memory>";

// Closes its handle on whichever return path is taken. Null is allowed and ignored; copying is
// ruled out because two copies would close the same handle twice.
class cHandleCloser {
public:
  explicit cHandleCloser(HANDLE handle) : m_handle(handle) {}
  ~cHandleCloser()
  {
    if (m_handle) CloseHandle(m_handle);
  }
  cHandleCloser(const cHandleCloser&) = delete;
  cHandleCloser& operator=(const cHandleCloser&) = delete;

private:
  HANDLE m_handle;
};

// BASS closing its stream leaves the filter as it is; the chain is shut by close_downloader.
void CALLBACK procClose(void*) {}

QWORD CALLBACK procLength(void* user)
{
  // The user pointer must have been stored as a MyBassFilterBase pointer. A filter with several
  // base classes passed as its own type could have another address, and the cast from void* would
  // not correct it.
  return static_cast<MyBassFilterBase*>(user)->length_provider();
}

DWORD CALLBACK procRead(void* buffer, DWORD length, void* user)
{
  int64_t result = static_cast<MyBassFilterBase*>(user)->read_provider(buffer, length, 0);
  // A failed read reaches BASS as 0xFFFFFFFF, which keeps it apart from a read of 0 bytes.
  return result < 0 ? static_cast<DWORD>(-1) : static_cast<DWORD>(result);
}

BOOL CALLBACK procSeek(QWORD offset, void* user)
{
  return static_cast<MyBassFilterBase*>(user)->seek_provider(offset) ? TRUE : FALSE;
}

}  // namespace

AdsIf2::AdsIf2()
{
  m_index.resize(kIndexGrowth);
  m_index_capacity = kIndexGrowth;
  // Auto-reset: a signal given before anyone waits is kept for the next wait, and that wait uses
  // it up.
  m_index_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
}

AdsIf2::~AdsIf2()
{
  if (m_index_event) CloseHandle(m_index_event);
}

// Owner and depth are changed only while the mutex is held. The depth counts nested locking by one
// thread, as when index_add is called under a guard.
void AdsIf2::lock(const char*)
{
  m_lock.lock();
  m_lock_owner = GetCurrentThreadId();
  ++m_lock_depth;
}

void AdsIf2::unlock()
{
  // The owner is cleared before the mutex is released. In the other order it could wipe out the id
  // of a thread that had just entered.
  if (--m_lock_depth == 0) m_lock_owner = 0;
  m_lock.unlock();
}

void AdsIf2::index_reset(uint32_t timeBase)
{
  cFilterLock guard(*this, "AdsIf2::index_reset");
  std::vector<IndexRecord> fresh;
  try {
    fresh.resize(kIndexGrowth);
  } catch (const std::bad_alloc&) {
    // The old array stays as the store; the index still starts afresh.
    fresh.swap(m_index);
  }
  // Normally this installs the new array. After a failed allocation the old one was moved into
  // fresh, and this second swap puts it back, so the capacity below fits in both cases.
  m_index.swap(fresh);
  m_index_capacity = m_index.size();
  m_index_time_base = timeBase;
  m_index_count = 0;
  m_first_timestamp = 0;
  m_index_output_length = 0;
}

// Offsets are the running sum of lengths, so records must be added in the order their bytes were
// written. Lengths 100 and 200 get offsets 0 and 100 and leave an output length of 300. Time
// stamps are stored relative to the first: 90000 and 92000 become 0 and 2000.
void AdsIf2::index_add(uint64_t timestamp, uint32_t length, uint32_t duration)
{
  cFilterLock guard(*this, "AdsIf2::index_add");
  if (m_index_count == m_index_capacity) {
    try {
      m_index.resize(m_index_capacity + kIndexGrowth);
    } catch (const std::bad_alloc&) {
      return;
    }
    m_index_capacity = m_index.size();
  }
  if (m_index_count == 0) m_first_timestamp = timestamp;
  IndexRecord& record = m_index[m_index_count++];
  record.timestamp = timestamp - m_first_timestamp;
  record.offset = m_index_output_length;
  record.length = length;
  record.duration = duration;
  m_index_output_length += length;
}

void AdsIf2::index_signal()
{
  SetEvent(m_index_event);
}

uint32_t AdsIf2::index_time_base()
{
  cFilterLock guard(*this, "AdsIf2::index_time_base");
  return m_index_time_base;
}

size_t AdsIf2::index_count()
{
  cFilterLock guard(*this, "AdsIf2::index_count");
  return m_index_count;
}

// Hands out a copy, because index_add may move the array when it grows. When the position is out
// of range, the caller's record is left untouched.
bool AdsIf2::index_record(size_t position, IndexRecord* record)
{
  cFilterLock guard(*this, "AdsIf2::index_record");
  if (position >= m_index_count) return false;
  *record = m_index[position];
  return true;
}

uint64_t AdsIf2::index_output_length()
{
  cFilterLock guard(*this, "AdsIf2::index_output_length");
  return m_index_output_length;
}

MyBassFilterBase::MyBassFilterBase(const char* name) : m_name(name ? name : "")
{
  m_bass_procs.close = procClose;
  m_bass_procs.length = procLength;
  m_bass_procs.read = procRead;
  m_bass_procs.seek = procSeek;
  // Manual-reset: a stop stays visible to every waiter and poll until ResetEvent, which
  // open_downloader and start_worker call.
  m_stop_event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_worker_running = CreateEvent(nullptr, TRUE, FALSE, nullptr);
}

MyBassFilterBase::~MyBassFilterBase()
{
  // Owners close the chain first; a worker still here would outlive its object. Derived
  // filters stop theirs in their own destructors, while their Worker still exists.
  if (m_worker_thread) wait_worker(true, INFINITE);
  unsubscribe_user_break();
  if (m_stop_event) CloseHandle(m_stop_event);
  if (m_worker_running) CloseHandle(m_worker_running);
}

// The parent is not owned: the destructor here does not delete it, so it must stay alive as long
// as this filter uses it.
void MyBassFilterBase::set_parent(MyBassFilterBase* parent)
{
  m_parent = parent;
  m_source = parent;
}

void MyBassFilterBase::set_log_callback(MyBassFilterLogCallback callback, void* context)
{
  m_log_callback = callback;
  m_log_context = context;
}

// Opens the parent first, since this filter reads from it, then its own downloader and last its
// provider. Only eStateOpened counts as success.
int MyBassFilterBase::open_downloader()
{
  if (m_state == eStateOpened || m_state == eStateSucceeded) {
    log_message(1, "%s: downloader has been opend already", "MyBassFilterBase::open_downloader");
    return eStateAlreadyOpen;
  }
  if (m_parent) {
    int result = m_parent->open_downloader();
    // An eStateAlreadyOpen from the parent ends the opening too, and this filter's own state stays
    // as it was.
    if (result != eStateOpened) return result;
  }
  ResetEvent(m_stop_event);
  m_state = self_open_downloader();
  if (m_state == eStateOpened) {
    log_message(1, "%s: %s worker TID %lu", "MyBassFilterBase::open_downloader", m_name.c_str(),
                static_cast<unsigned long>(m_worker_thread_id));
    m_state = self_open_provider();
    if (m_state == eStateOpened) return eStateOpened;
  }
  // The parent was opened above, so a failure here closes it again, together with the filters
  // behind it.
  if (m_parent) m_parent->close_downloader();
  return m_state;
}

void MyBassFilterBase::close_downloader()
{
  // Goes from this filter towards the source, so a consumer is told to stop before the filter it
  // reads from. The stop event is set ahead of self_close_downloader, so an override that joins
  // its worker there finds the stop already raised.
  for (MyBassFilterBase* filter = this; filter; filter = filter->m_parent) {
    filter->self_close_provider();
    SetEvent(filter->m_stop_event);
    filter->self_close_downloader();
  }
}

// Waits for the far end of the chain first and returns the first state other than eStateSucceeded.
// The timeout applies to each filter separately: with two filters and 1000 ms the call can take
// about 2000 ms.
int MyBassFilterBase::wait_downloader(DWORD timeoutMs)
{
  if (m_parent) {
    int result = m_parent->wait_downloader(timeoutMs);
    if (result != eStateSucceeded) return result;
  }
  return self_wait_downloader(timeoutMs);
}

void MyBassFilterBase::delete_tmp_files()
{
  if (m_parent) m_parent->delete_tmp_files();
  self_delete_tmp_files();
}

// The nearest filter with a path of its own decides; an empty path passes the question on to the
// parent.
std::wstring MyBassFilterBase::output_file()
{
  std::wstring path = self_output_file();
  if (path.empty() && m_parent) return m_parent->output_file();
  return path;
}

// The filter furthest up the chain is asked first, and the first nonzero code wins.
int MyBassFilterBase::break_code()
{
  if (m_parent) {
    int code = m_parent->break_code();
    if (code != 0) return code;
  }
  return self_break_code();
}

void MyBassFilterBase::rewind_providers()
{
  if (m_parent) m_parent->rewind_providers();
  self_rewind_provider();
}

// Adds up record durations until they pass the start time, waiting for the worker to index more as
// long as it runs. False means that a stop or a break came, or that the index ended before that
// time.
bool MyBassFilterBase::prebuffer_to(uint32_t startMs)
{
  if (startMs == 0) {
    m_base_offset = 0;
    return seek_provider(0);
  }
  // The product is formed in 64 bits, since 60000 ms at a time base of 90000 already exceeds 32
  // bits. 1500 ms at that base gives 135000 ticks.
  const uint64_t target = uint64_t(startMs) * index_time_base() / 1000;
  cWaitSound waitSound(0, false);
  bool playing = false;
  bool lastLook = false;
  // A handle of our own on the worker: the owner may observe the worker's end meanwhile and
  // close the filter's handle.
  HANDLE worker = nullptr;
  {
    cFilterLock guard(*this, "MyBassFilterBase::prebuffer_to");
    if (m_worker_thread) {
      if (std::shared_ptr<cKernelObject> thread = wince_handle_object(m_worker_thread)) worker = wince_handle_open(thread);
    }
  }
  cHandleCloser workerCloser(worker);
  for (;;) {
    bool found = false;
    {
      // Held for the scan only, not for the wait below, because the worker needs the same lock to
      // add records.
      cFilterLock guard(*this, "MyBassFilterBase::prebuffer_to");
      uint64_t sum = 0;
      for (size_t i = 0; i < m_index_count; ++i) {
        const IndexRecord& record = m_index[i];
        sum += record.duration;
        // Playback starts behind the record that passes the target. With a target of 135000 and
        // durations of 1920, record 70 brings the sum to 136320, so the offset is its end, where
        // record 71 begins.
        if (sum > target) {
          m_base_offset = record.offset + record.length;
          log_message(5, "%s: found index %u time %.3f offset %u", "MyBassFilterBase::prebuffer_to",
                      static_cast<unsigned>(i), double(sum) / (m_index_time_base ? m_index_time_base : 1),
                      static_cast<unsigned>(m_base_offset));
          found = true;
          break;
        }
      }
    }
    if (found) {
      bool result = prebuffering_completed();
      if (playing) waitSound.stop(true);
      return result;
    }
    // Without a worker the index cannot grow, so a single scan decides.
    if (lastLook || !worker) break;
    // The sound begins only once there is something to wait for; a start time already covered by
    // the index has returned above.
    if (!playing) playing = waitSound.play() != 0;
    // Stop breaks prebuffering whichever filter of the chain holds the subscription: the
    // owner subscribes on the first filter, a transforming filter may hold its own.
    MyBassFilterBase* first = this;
    while (first->m_parent) first = first->m_parent;
    // If several handles are signalled, the wait reports the lowest position, so new records are
    // looked at before a stop or the worker's end.
    HANDLE handles[5] = {m_index_event, m_stop_event, worker};
    DWORD count = 3;
    if (m_user_break) handles[count++] = m_user_break;
    if (first != this && first->m_user_break) handles[count++] = first->m_user_break;
    DWORD waited = WaitForMultipleObjects(count, handles, FALSE, 1000);
    // A timeout leads to another scan as well, because another waiter may have used up the index
    // signal.
    if (waited == WAIT_OBJECT_0 || waited == WAIT_TIMEOUT) continue;
    // The worker's last records may have been signalled to another waiter: look once more.
    if (waited == WAIT_OBJECT_0 + 2) {
      lastLook = true;
      continue;
    }
    break;
  }
  if (playing) waitSound.stop(true);
  return false;
}

void MyBassFilterBase::subscribe_user_break()
{
  static const int kCodes[] = {kStopKey, 0};
  cFilterLock guard(*this, "MyBassFilterBase::subscribe_user_break");
  if (m_user_break) return;
  m_user_break = btnhub_subscribe(kCodes, nullptr, this);
}

// May be called without a subscription, as the destructor does. Clearing the pointer lets a later
// subscribe_user_break subscribe again.
void MyBassFilterBase::unsubscribe_user_break()
{
  cFilterLock guard(*this, "MyBassFilterBase::unsubscribe_user_break");
  if (!m_user_break) return;
  btnhub_unsubscribe(m_user_break);
  m_user_break = nullptr;
}

bool MyBassFilterBase::user_break_signalled()
{
  cFilterLock guard(*this, "MyBassFilterBase::user_break_signalled");
  return m_user_break && WaitForSingleObject(m_user_break, 0) == WAIT_OBJECT_0;
}

// Polls without waiting. The event is manual-reset, so asking does not clear the stop for others.
bool MyBassFilterBase::stop_requested()
{
  return WaitForSingleObject(m_stop_event, 0) == WAIT_OBJECT_0;
}

// The running event is set around Worker only, and the result leaves as the thread's exit code,
// which wait_worker turns back into a MyBassFilterWorkerResult.
DWORD WINAPI MyBassFilterBase::workerEntry(LPVOID self)
{
  auto* filter = static_cast<MyBassFilterBase*>(self);
  SetEvent(filter->m_worker_running);
  MyBassFilterWorkerResult result = filter->Worker();
  ResetEvent(filter->m_worker_running);
  return static_cast<DWORD>(result);
}

// Fails while an earlier thread handle is still held, even if that worker has ended: wait_worker
// has to collect it first.
bool MyBassFilterBase::start_worker()
{
  if (m_worker_thread) return false;
  // Has to come before the thread is created, or the new worker could see the stop meant for the
  // previous one.
  ResetEvent(m_stop_event);
  m_worker_result = eResultNotRunning;
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, workerEntry, this, 0, &threadId);
  if (!thread) return false;
  {
    cFilterLock guard(*this, "MyBassFilterBase::start_worker");
    m_worker_thread = thread;
    m_worker_thread_id = threadId;
  }
  // A worker that is done at once resets its running event before this wait begins: its end
  // counts as its start.
  const HANDLE handles[] = {m_worker_running, thread};
  WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  return true;
}

// Without a thread the result of the last wait is returned again, so repeated calls do no harm.
// With setStop the worker is asked to end first; otherwise the call only waits.
MyBassFilterWorkerResult MyBassFilterBase::wait_worker(bool setStop, DWORD timeoutMs)
{
  if (!m_worker_thread) return m_worker_result;
  if (setStop) SetEvent(m_stop_event);
  // No lock is held during this wait, since a worker that needs the lock to finish could then not
  // end.
  DWORD waited = WaitForSingleObject(m_worker_thread, timeoutMs);
  if (waited == WAIT_OBJECT_0) {
    DWORD code = eResultWaitTerminationError;
    m_worker_result = GetExitCodeThread(m_worker_thread, &code) ? static_cast<MyBassFilterWorkerResult>(code)
                                                                : eResultWaitTerminationError;
  } else if (waited == WAIT_TIMEOUT) {
    // A worker still running stays known, so that the close and the destructor still join it.
    m_worker_result = eResultWaitTerminationTimeout;
    return m_worker_result;
  } else {
    m_worker_result = eResultWaitTerminationError;
  }
  HANDLE thread = m_worker_thread;
  {
    // The handle is withdrawn under the lock before it is closed. prebuffer_to looks it up under
    // the same lock and so does not pick up a closed one.
    cFilterLock guard(*this, "MyBassFilterBase::wait_worker");
    m_worker_thread = nullptr;
  }
  CloseHandle(thread);
  ResetEvent(m_worker_running);
  return m_worker_result;
}

// Waits without asking for a stop and translates the worker's result into a filter state. A
// timeout falls under the default and gives eStateFailed, though the thread handle is kept for a
// later wait.
int MyBassFilterBase::wait_worker_state(const char* operation, DWORD timeoutMs)
{
  MyBassFilterWorkerResult result = wait_worker(false, timeoutMs);
  int state;
  switch (result) {
    case eResultFinished: state = eStateSucceeded; break;
    case eResultStopped: state = eStateInterrupted; break;
    case eResultInsufficientMemory: state = eStateLowMemory; break;
    case eResultErrorOpenReadFailed:
    case eResultErrorOpenWriteFailed:
    case eResultErrorReadFailed:
    case eResultErrorWriteFailed: state = eStateIoError; break;
    case eResultErrorBadInputData: state = eStateBadInputData; break;
    default: state = eStateFailed; break;
  }
  log_message(5, "%s(%s): WorkerResult %s, state %s->%s", operation, m_name.c_str(), worker_result_name(result),
              state_name(m_state), state_name(state));
  m_state = state;
  return state;
}

int MyBassFilterBase::self_open_downloader()
{
  m_state = eStateOpened;
  return eStateOpened;
}

int MyBassFilterBase::self_wait_downloader(DWORD)
{
  return m_state;
}

void MyBassFilterBase::self_close_downloader()
{
  m_state = eStateClosed;
}

int MyBassFilterBase::self_downloader_name(std::string*)
{
  return eStateNotImplemented;
}

// prebuffer_to sets m_base_offset before this call and returns its result, so a failed seek makes
// the prebuffering fail.
bool MyBassFilterBase::prebuffering_completed()
{
  log_message(5, "%s: Prebuffering completed", "MyBassFilterBase::prebuffering_completed");
  return seek_provider(m_base_offset);
}

const char* MyBassFilterBase::state_name(int state)
{
  switch (state) {
    case eStateUnknown: return "Unknown";
    case eStateOpened: return "Opened";
    case eStateAlreadyOpen: return "AlreadyOpen";
    case eStateStopped: return "Stopped";
    case eStateInterrupted: return "Interrupted";
    case eStateSucceeded: return "Succeeded";
    case eStateNotImplemented: return "NotImplemented";
    case eStateIoError: return "IoError";
    case eStateLowMemory: return "LowMemory";
    case eStateClosed: return "Closed";
    case eStateFailed: return "Failed";
    case eStateCurlIntError: return "CurlIntError";
    case eStateCurlParamError: return "CurlParamError";
    case eStateCurlConnectionError: return "CurlConnectionError";
    case eStateHttpError: return "HttpError";
    case eStateStartWorkerError: return "StartWorkerError";
    default: return "?";
  }
}

const char* MyBassFilterBase::worker_result_name(int result)
{
  switch (result) {
    case eResultFinished: return "ResultFinished";
    case eResultStopped: return "ResultStopped";
    case eResultNotRunning: return "NotRunning";
    case eResultInsufficientMemory: return "InsufficientMemory";
    case eResultErrorOpenReadFailed: return "ErrorOpenReadFailed";
    case eResultErrorOpenWriteFailed: return "ErrorOpenWriteFailed";
    case eResultErrorReadFailed: return "ErrorReadFailed";
    case eResultErrorWriteFailed: return "ErrorWriteFailed";
    case eResultErrorBadInputData: return "ErrorBadInputData";
    case eResultWaitTerminationTimeout: return "WaitTerminationTimeout";
    case eResultWaitTerminationError: return "WaitTerminationError";
    case eResultNotImplemented: return "NotImplemented";
    default: return "eWorker?";
  }
}

// Formats into a buffer that doubles until the text fits, leaving space in front for the prefix. A
// text of 300 characters fails at 256 and fits at 512. Without a callback nothing is formatted.
void MyBassFilterBase::log_v(int level, const char* format, va_list args)
{
  if (!m_log_callback) return;
  std::string text;
  try {
    const size_t prefix = sizeof(kLogPrefix) - 1;
    size_t room = 256;
    for (;;) {
      text.assign(prefix + room, '\0');
      va_list copy;
      // Each attempt uses up its argument list, so it works on a copy and leaves args intact for
      // the next one.
      va_copy(copy, args);
      int written = vsnprintf(text.data() + prefix, room, format, copy);
      va_end(copy);
      if (written < 0) throw std::bad_alloc();
      // Strictly less, because the terminating null needs a place too: 256 characters do not fit
      // into a room of 256.
      if (size_t(written) < room) {
        text.resize(prefix + size_t(written));
        break;
      }
      room *= 2;
      if (room > kLogLimit) throw std::bad_alloc();
    }
    text.replace(0, prefix, kLogPrefix);
  } catch (const std::bad_alloc&) {
    m_log_callback(level, 0, kLowMemory, m_log_context);
    return;
  }
  m_log_callback(level, 0, text.c_str(), m_log_context);
}

void MyBassFilterBase::log_message(int level, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  log_v(level, format, args);
  va_end(args);
}

void MyBassFilterBase::log_message_w(int level, const wchar_t* format, ...)
{
  if (!m_log_callback) return;
  std::string narrow;
  try {
    std::wstring wide;
    size_t room = 256;
    for (;;) {
      wide.assign(room, L'\0');
      va_list args;
      va_start(args, format);
      // Unlike the narrow form, a wide result that does not fit gives -1, not its length.
      int written = vswprintf(wide.data(), room, format, args);
      va_end(args);
      // A formatting error gives -1 as well and looks like a lack of room. The buffer then grows
      // past the limit, and the low-memory text is logged instead.
      if (written >= 0 && size_t(written) < room) {
        wide.resize(size_t(written));
        break;
      }
      room *= 2;
      if (room > kLogLimit) throw std::bad_alloc();
    }
    // One character more than the text leaves space for the terminating null, which the resize
    // below cuts off again.
    narrow.assign(wide.size() + 1, '\0');
    wide_to_cp1251_n(wide.c_str(), narrow.data(), wide.size() + 1);
    narrow.resize(wide.size());
  } catch (const std::bad_alloc&) {
    m_log_callback(level, 0, kLowMemory, m_log_context);
    return;
  }
  // The finished text goes in as an argument, not as the format, so percent signs in it are
  // printed as they are.
  log_message(level, "%s", narrow.c_str());
}
