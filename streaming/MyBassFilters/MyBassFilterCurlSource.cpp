/*
 * Downloads one URL into a temporary file on a thread of its own while readers take the bytes
 * already written from the same file through a second handle. The owner configures the object,
 * opens the downloader, opens the provider, then waits and closes; a file left by an earlier
 * attempt is continued with a range request. write_callback advances m_bytes_written and signals
 * m_data_event, and the provider calls wait on that count in _wait_more_data. m_data_lock guards
 * the state shared between the threads and m_read_lock the reading handle, so a file read does not
 * hold up the download's bookkeeping. The state returned by worker becomes the thread's exit code,
 * which self_wait_downloader takes as the filter's state.
 */
#include "streaming/MyBassFilters/MyBassFilterCurlSource.h"

#include "app/settings/cSettingsRuntime.h"
#include "app/keyboard/kbd.h"
#include "app/text/cp1251_convert.h"
#include "app/text/text_format.h"
#include "app/text/text_strings.h"
#include "app/text/url_redact.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "internet/webclient/web_client.h"
#include "internet/webclient/web_trace_mask.h"
#include "internet/webhelpers/web_helpers.h"
#include "platform/thrledger/thrledger.h"
#include "platform/wince/events.h"
#include "platform/wince/handles.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/threads.h"
#include "platform/wince/waits.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/waits/SoundLoopThread.h"
#include "sound/waits/cWaitSound.h"
#include "streaming/MyBassFilters/range_answer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <strings.h>

namespace {

constexpr const char* kSoundsFolder = "/Internal Card/sounds";

// Only text is lowered, so what must be given in lower case. The lambda takes unsigned char
// because tolower is undefined for negative char values, which bytes above 127 can be.
bool containsNoCase(const std::string& text, const char* what)
{
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower.find(what) != std::string::npos;
}

// Decides both whether GetResponse reads the file as text and whether decide_round may discard a
// page. Besides "text/plain" it accepts "application/xhtml+xml", through "html"; an empty type is
// not text.
bool isTextAnswer(const std::string& contentType)
{
  return containsNoCase(contentType, "text") || containsNoCase(contentType, "html");
}

// Reads the calling thread's last error, so it has to be called before another call replaces that
// value.
std::string lastErrorText()
{
  return win32_error_text(GetLastError());
}

// A received header line as a log may show it: cookie values masked, a Location's URL redacted.
std::string loggableHeader(std::string line)
{
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
  // "Location:" is 9 characters; the size test leaves out a header that has a name and no value.
  if (line.size() > 9 && strncasecmp(line.c_str(), "Location:", 9) == 0) {
    size_t at = 9;
    while (at < line.size() && line[at] == ' ') ++at;
    // The name and the spaces after it are kept as received; only the part from the first
    // non-space character on is redacted.
    return line.substr(0, at) + redact_url(line.substr(at));
  }
  return webMaskHeaderLine(line);
}

}  // namespace

MyBassFilterCurlSource::MyBassFilterCurlSource() : MyBassFilterBase("curl")
{
  // Auto-reset: a signal given between a reader's check of m_bytes_written and its wait stays
  // pending, so it is not lost.
  m_data_event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // Manual-reset: once set, the break ends each following self_wait_downloader too, until
  // set_key_break resets it.
  m_break_event = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  m_wait_sound = std::make_unique<cWaitSound>(0, false);
  m_progress_loop = std::make_unique<SoundLoopThread>(
      [](unsigned percent, unsigned total) { AloudPercent(percent, total); }, kSoundsFolder);
  m_progress_loop->setMethod(cSettingsRuntime::getInstance(true)->longOperMethod(0));
}

MyBassFilterCurlSource::~MyBassFilterCurlSource()
{
  // The owner closes the chain first; this only keeps a forgotten close from leaving the
  // download thread running into freed memory.
  if (m_download_thread != nullptr) self_close_downloader();
  close_read_handle();
  close_write_handle();
  // Released only after the join above, because write_callback uses m_progress_loop on the
  // download thread.
  m_progress_loop.reset();
  m_wait_sound.reset();
  if (m_data_event != nullptr) CloseHandle(m_data_event);
  if (m_break_event != nullptr) CloseHandle(m_break_event);
}

// To be called while no download runs: the thread reads the URL, the header lines and the user
// agent without a lock. Null userAgent or headerLines mean none. Clearing m_http_status matters
// most, since a kept 200 or 206 would make self_open_downloader take the file as complete and
// start no thread.
void MyBassFilterCurlSource::configure(const std::string& url, const std::wstring& tmpFile, uint64_t totalLength,
                                       const char* userAgent, const std::vector<std::string>* headerLines)
{
  m_url = url;
  m_tmp_file = tmpFile;
  m_tmp_file_a = wstring_to_utf8(tmpFile);
  m_total_length = totalLength;
  m_user_agent = userAgent != nullptr ? userAgent : "";
  m_header_lines = headerLines != nullptr ? *headerLines : std::vector<std::string>{};
  // A new object to download: nothing of an earlier answer counts.
  m_http_status = 0;
  std::lock_guard<std::mutex> guard(m_data_lock);
  m_content_type.clear();
}

// The callback runs on the opening thread for the first report and on the download thread after
// that, so its context must outlive the download.
void MyBassFilterCurlSource::set_progress_callback(void* context, MyBassFilterProgressCallback callback)
{
  m_progress_context = context;
  m_progress_callback = callback;
}

// The order differs by direction. Switching on clears the old break before the flag lets
// progress_callback poll the keyboard, so a new key press is not wiped; switching off stops the
// polling before the event is cleared. A nonzero break_code() sets the event whatever the flag
// says.
void MyBassFilterCurlSource::set_key_break(bool on)
{
  if (on) {
    ResetEvent(m_break_event);
    m_key_break = true;
  } else {
    m_key_break = false;
    ResetEvent(m_break_event);
  }
}

// Returns a copy taken under the lock, since the download thread clears and rewrites the string in
// each round.
std::string MyBassFilterCurlSource::content_type()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_content_type;
}

// Takes m_data_lock, which is not recursive, so a caller must not hold it already.
uint64_t MyBassFilterCurlSource::bytes_written()
{
  std::lock_guard<std::mutex> guard(m_data_lock);
  return m_bytes_written;
}

// The configured length, not what has arrived so far; self_open_downloader treats 0 as no total to
// report.
uint64_t MyBassFilterCurlSource::length_provider()
{
  return m_total_length;
}

// ---- the owner's side: open, wait, close

int MyBassFilterCurlSource::self_open_downloader()
{
  // Opens the file without emptying it and takes its size as the bytes already present. Then it
  // either finds the download finished earlier or starts the thread. A failure goes through the
  // common exit at the end, which closes what was opened.
  static const char* const kOp = "MyBassFilterCurlSource::self_open_downloader";
  log_message(5, "%s: enter", kOp);
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_bytes_written = 0;
  }
  m_progress_loop->setPercent(0);
  m_completed_before = false;
  close_write_handle();

  std::string hostPath;
  if (io_host_path_w(m_tmp_file, hostPath)) {
    // OPEN_ALWAYS keeps existing contents, which is what makes resuming possible. FILE_SHARE_READ
    // lets self_open_provider open the same file while the download writes.
    m_write_handle = win_create_file_host(hostPath, GENERIC_WRITE, FILE_SHARE_READ, OPEN_ALWAYS);
  }
  uint64_t size = 0;
  if (m_write_handle == INVALID_HANDLE_VALUE) {
    log_message(1, "%s: cannot create fail pair '%s' on url '%s'. %s", kOp, m_tmp_file_a.c_str(),
                redact_url(m_url).c_str(), lastErrorText().c_str());
    m_state = eStateIoError;
  } else if (!win_seek_file(m_write_handle, 0, FILE_END, &size)) {
    // The seek does two jobs: it yields the size and leaves the file pointer where the download
    // has to append.
    log_message(1, "%s: cu_SetFilePointer to END failed '%s' on url '%s'. %s", kOp, m_tmp_file_a.c_str(),
                redact_url(m_url).c_str(), lastErrorText().c_str());
    m_state = eStateIoError;
  } else {
    log_message(5, "%s: current file size %llu", kOp, static_cast<unsigned long long>(size));
    {
      std::lock_guard<std::mutex> guard(m_data_lock);
      // Must be set before the thread starts, as _curl_prepare builds its range from it. With 5000
      // bytes present the request asks for "5000-".
      m_bytes_written = size;
    }
    // Reports the resumed part at once, so progress starts at the present size and not at zero.
    if (m_progress_callback != nullptr && m_total_length != 0) {
      m_progress_callback(size, m_total_length, m_progress_context);
    }
    // Nonzero only if an earlier run got an answer and configure has not been called since.
    const long status = m_http_status;
    if (status == 200 || status == 206) {
      // An earlier download of this object completed; the file is whole. The chain makes the
      // state "opened" once the reading side is open; the wait then reports the download done.
      m_completed_before = true;
      log_message(5, "%s: exit OK", kOp);
      return eStateOpened;
    }
    m_http_status = 0;
    ResetEvent(m_data_event);
    DWORD id = 0;
    HANDLE thread = CreateThread(nullptr, 0, _worker_entry, this, 0, &id);
    if (thread != nullptr) {
      {
        // Published under the lock because readers copy the handle and count themselves as waiters
        // under the same lock.
        std::lock_guard<std::mutex> guard(m_data_lock);
        m_download_thread = thread;
        m_download_thread_id = id;
      }
      m_worker_thread_id = id;
      ThrLedgerRegisterThread(".\\MyBassFilters\\MyBassFilterCurlSource", 279, "dlp", id);
      SetThreadPriority(thread, THREAD_PRIORITY_LOWEST);
      m_state = eStateOpened;
      return m_state;
    }
    m_state = eStateStartWorkerError;
  }
  // The state is saved across the close, because closing can pass through self_wait_downloader,
  // which overwrites m_state.
  const int state = m_state;
  self_close_downloader();
  m_state = state;
  log_message(5, "%s: exit with error", kOp);
  return m_state;
}

// Waits for the end of the download or a break, up to timeoutMs, and keeps the outcome in m_state.
// A timeout gives eStateOpened, meaning the download is still running, so the owner can call
// again. If the wait itself fails, eStateFailed is returned and m_state stays as it was.
int MyBassFilterCurlSource::self_wait_downloader(DWORD timeoutMs)
{
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    thread = m_download_thread;
  }
  if (thread == nullptr) {
    // Opened over a file that an earlier download completed: nothing runs, the download is done.
    if (m_completed_before && m_state == eStateOpened) m_state = eStateSucceeded;
    return m_state;
  }
  // With the stop event set the wait belongs to a close, and no progress is sounded.
  const bool report = WaitForSingleObject(m_stop_event, 0) != WAIT_OBJECT_0;
  if (report) m_progress_loop->start();
  // The break event comes first because the lowest signalled index wins: if the thread has ended
  // as well, the result is still eStateInterrupted.
  HANDLE handles[2] = {m_break_event, thread};
  const DWORD wait = WaitForMultipleObjects(2, handles, FALSE, timeoutMs);
  if (report) m_progress_loop->stop();
  if (wait == WAIT_TIMEOUT) {
    m_state = eStateOpened;
  } else if (wait == WAIT_OBJECT_0) {
    m_state = eStateInterrupted;
  } else if (wait == WAIT_OBJECT_0 + 1) {
    DWORD code = 0;
    // The exit code is the MyBassFilterState value that worker returned, so HTTP, connection and
    // file errors reach the owner here.
    m_state = GetExitCodeThread(thread, &code) ? static_cast<int>(code) : eStateFailed;
  } else {
    return eStateFailed;
  }
  return m_state;
}

// Stops and joins the download thread, then releases its handle and the writing handle. It must
// not run on the download thread, which would wait for itself, nor with m_data_lock held. With no
// thread it only closes the writing handle, so repeating it does no harm.
void MyBassFilterCurlSource::self_close_downloader()
{
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    thread = m_download_thread;
  }
  if (thread != nullptr) {
    // progress_callback sees this event and returns 1, which makes curl_easy_perform end with
    // CURLE_ABORTED_BY_CALLBACK.
    SetEvent(m_stop_event);
    self_wait_downloader(INFINITE);
    // A break event set earlier ends that wait at once; the thread is joined all the same.
    WaitForSingleObject(thread, INFINITE);
    {
      // Readers still inside a wait hold a copy of the handle; they leave at once now that the
      // thread has ended, and new ones see no thread.
      std::unique_lock<std::mutex> guard(m_data_lock);
      // Cleared before waiting for the readers, so no new one can join; the handle is closed only
      // when m_waiters is 0, since closing it earlier would pull it from under a running wait.
      m_download_thread = nullptr;
      m_waiters_gone.wait(guard, [this] { return m_waiters == 0; });
    }
    CloseHandle(thread);
  }
  // Comes after the join, because the thread writes through this handle and may replace it in
  // truncate_tmp_file.
  close_write_handle();
}

// Opens the reading side at offset 0 and drops an earlier reading handle. The file must exist,
// which self_open_downloader sees to. The result is returned without touching m_state.
int MyBassFilterCurlSource::self_open_provider()
{
  close_read_handle();
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    m_read_position = 0;
  }
  std::string hostPath;
  HANDLE handle = INVALID_HANDLE_VALUE;
  if (io_host_path_w(m_tmp_file, hostPath)) {
    // FILE_SHARE_WRITE is needed because the download still has the file open for writing.
    handle = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  }
  if (handle == INVALID_HANDLE_VALUE) {
    log_message(1, "%s: cannot create fail pair '%s' on url '%s'. %s", "MyBassFilterCurlSource::self_open_provider",
                m_tmp_file_a.c_str(), redact_url(m_url).c_str(), lastErrorText().c_str());
    return eStateOpenReadFailed;
  }
  std::lock_guard<std::mutex> guard(m_read_lock);
  m_read_handle = handle;
  return eStateOpened;
}

void MyBassFilterCurlSource::self_close_provider()
{
  close_read_handle();
}

std::wstring MyBassFilterCurlSource::self_output_file()
{
  return m_tmp_file;
}

int MyBassFilterCurlSource::self_downloader_name(std::string* name)
{
  if (name != nullptr) *name = "curl_downloader";
  return m_state;
}

// An empty path means there is nothing to delete. A path without a host form and a failed removal
// are both logged, and neither is reported to the caller.
void MyBassFilterCurlSource::self_delete_tmp_files()
{
  if (m_tmp_file.empty()) return;
  std::string hostPath;
  bool deleted = io_host_path_w(m_tmp_file, hostPath);
  if (deleted && std::remove(hostPath.c_str()) != 0) {
    // std::remove reports through errno, while the log line takes its text from the last error, so
    // the code is carried over first.
    SetLastError(win32_error_from_errno(errno));
    deleted = false;
  }
  if (!deleted) {
    log_message(1, "MyBassFilterCurlSource::self_delete_tmp_files: could not open TS temporary file %s for read. %s",
                m_tmp_file_a.c_str(), lastErrorText().c_str());
  }
}

void MyBassFilterCurlSource::close_write_handle()
{
  if (m_write_handle == INVALID_HANDLE_VALUE) return;
  win_close_file(m_write_handle);
  m_write_handle = INVALID_HANDLE_VALUE;
}

// Takes m_read_lock, so a read or seek in progress finishes before the handle goes; later ones
// find INVALID_HANDLE_VALUE and fail.
void MyBassFilterCurlSource::close_read_handle()
{
  std::lock_guard<std::mutex> guard(m_read_lock);
  if (m_read_handle == INVALID_HANDLE_VALUE) return;
  win_close_file(m_read_handle);
  m_read_handle = INVALID_HANDLE_VALUE;
}

// ---- the readers' side

bool MyBassFilterCurlSource::download_thread_ended()
{
  // Polls without blocking. Having no thread counts as ended. Counting itself in m_waiters keeps
  // self_close_downloader from closing the handle during the poll.
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    thread = m_download_thread;
    if (thread == nullptr) return true;
    ++m_waiters;
  }
  const bool ended = WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  std::lock_guard<std::mutex> guard(m_data_lock);
  if (--m_waiters == 0) m_waiters_gone.notify_all();
  return ended;
}

// Blocks until the file holds at least position bytes, counted from its start. Returns 1 when they
// are there, 2 when no running thread can deliver them, and 0 on a user break or a failed wait. A
// result of 2 does not mean that nothing is left to read: the file may still hold bytes short of
// position.
int MyBassFilterCurlSource::_wait_more_data(uint64_t position)
{
  static const char* const kOp = "MyBassFilterCurlSource::_wait_more_data";
  HANDLE thread = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    if (m_bytes_written >= position) return 1;
    thread = m_download_thread;
    // Counted under the same lock that copied the handle. From here each way out must reach the
    // decrement at the end, hence the breaks in the loop; a return would leave
    // self_close_downloader waiting forever.
    if (thread != nullptr) ++m_waiters;
  }
  if (thread == nullptr) {
    log_message(5, "%s: worker not running", kOp);
    return 2;
  }
  // While the owner waits for a start with the Stop key subscribed, the key ends a wait for the
  // download too (a plain MP4's movie at its end is read only once it is all there). A handle
  // of our own: the owner ends its subscription while readers may still wait.
  HANDLE userBreak = nullptr;
  {
    cFilterLock guard(*this, kOp);
    if (m_user_break) {
      if (std::shared_ptr<cKernelObject> object = wince_handle_object(m_user_break))
        userBreak = wince_handle_open(object);
    }
  }
  bool sounding = false;
  int result = 0;
  for (;;) {
    // userBreak is last so that the count can leave it out when it is null. The data event comes
    // before the thread, so bytes announced just before the thread ended are checked first.
    HANDLE handles[3] = {m_data_event, thread, userBreak};
    const DWORD wait = WaitForMultipleObjects(userBreak ? 3 : 2, handles, FALSE, kDataWaitMs);
    if (wait == WAIT_OBJECT_0 + 1) {
      log_message(5, "%s: worker just finished", kOp);
      result = 2;
      break;
    }
    if (userBreak && wait == WAIT_OBJECT_0 + 2) {
      log_message(5, "%s: user break", kOp);
      result = 0;
      break;
    }
    if (wait == WAIT_TIMEOUT) {
      // One user of the sound per waiting reader, however long it waits.
      if (!sounding) sounding = m_wait_sound->play() != 0;
    } else if (wait != WAIT_OBJECT_0) {
      log_message(1, "%s: wait error %u", kOp, static_cast<unsigned>(wait));
      result = 0;
      break;
    }
    // Reached after a timeout as well as after a signal. m_data_event wakes one waiter per signal,
    // so a reader whose signal went to another one finds the new count here after at most
    // kDataWaitMs.
    std::lock_guard<std::mutex> guard(m_data_lock);
    if (m_bytes_written >= position) {
      result = 1;
      break;
    }
  }
  if (sounding) m_wait_sound->stop(false);
  if (userBreak) CloseHandle(userBreak);
  std::lock_guard<std::mutex> guard(m_data_lock);
  // Done last, after the sound and the break handle are finished with, because
  // self_close_downloader goes on as soon as the count is 0.
  if (--m_waiters == 0) m_waiters_gone.notify_all();
  return result;
}

// Waits for the wanted bytes, then reads what the file has. A nonzero limit replaces length as the
// amount read, so buffer must have room for limit bytes: at position 1000 with length 512 and
// limit 2048 it waits for 1512, then 3048, and asks for 2048.
int64_t MyBassFilterCurlSource::read_provider(void* buffer, uint32_t length, uint32_t limit)
{
  static const char* const kOp = "MyBassFilterCurlSource::read_provider";
  uint64_t position = 0;
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    position = m_read_position;
  }
  int wait = _wait_more_data(position + length);
  if (limit != 0) {
    if (wait != 0) wait = _wait_more_data(position + limit);
    length = limit;
  }
  // Only 0 gives up. After 2 the read goes ahead to fetch the tail: with 10000 bytes in the file,
  // position 9900 and length 512, it returns 100.
  if (wait == 0) {
    log_message(5, "%s: user break", kOp);
    return -1;
  }
  DWORD got = 0;
  {
    std::lock_guard<std::mutex> guard(m_read_lock);
    if (m_read_handle == INVALID_HANDLE_VALUE || !win_read_file(m_read_handle, buffer, length, &got)) {
      log_message(1, "%s: read error '%s' on url '%s'. %s", kOp, m_tmp_file_a.c_str(), redact_url(m_url).c_str(),
                  lastErrorText().c_str());
      return -1;
    }
  }
  if (got > 0) {
    std::lock_guard<std::mutex> guard(m_data_lock);
    // m_read_position has to follow the file pointer of m_read_handle, so it moves by what was
    // really read, not by what was asked for.
    m_read_position += got;
    return got;
  }
  // An empty read is 0 while the thread runs, as more may come, and -1 once it has ended.
  return download_thread_ended() ? -1 : 0;
}

// Waits until the file reaches offset, so a forward seek can block for as long as the download
// takes. An offset equal to the bytes written is accepted; one that the ended download never
// reached is refused.
bool MyBassFilterCurlSource::seek_provider(uint64_t offset)
{
  if (_wait_more_data(offset) != 1) return false;
  bool moved = false;
  {
    std::lock_guard<std::mutex> guard(m_read_lock);
    moved = m_read_handle != INVALID_HANDLE_VALUE &&
            win_seek_file(m_read_handle, static_cast<int64_t>(offset), FILE_BEGIN, nullptr);
  }
  if (!moved) {
    log_message(1, "%s: cannot seek to %llu, bytes written %llu", "MyBassFilterCurlSource::seek_provider",
                static_cast<unsigned long long>(offset), static_cast<unsigned long long>(bytes_written()));
    return false;
  }
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    // Set only after the file pointer has moved, so a failed seek leaves the old position in
    // force.
    m_read_position = offset;
  }
  log_message(5, "%s: m_current_read_pointer %llu", "MyBassFilterCurlSource::seek_provider",
              static_cast<unsigned long long>(offset));
  return true;
}

// The position is filled in either way; the result tells whether the reading side is open.
bool MyBassFilterCurlSource::tellg_provider(uint64_t* position)
{
  {
    std::lock_guard<std::mutex> guard(m_data_lock);
    if (position != nullptr) *position = m_read_position;
  }
  std::lock_guard<std::mutex> guard(m_read_lock);
  return m_read_handle != INVALID_HANDLE_VALUE;
}

// ---- the answer for the owner

bool MyBassFilterCurlSource::GetResponse(std::string* text, std::string* contentType, long* status)
{
  // Only a download that has ended has an answer; states such as eStateOpened return false and
  // leave the outputs alone. eStateHttpError is included because write_callback stores the body
  // whatever the status, so a server's error page can be shown.
  switch (m_state) {
    case eStateStopped:
    case eStateSucceeded:
    case eStateClosed:
    case eStateFailed:
    case eStateHttpError:
      break;
    case eStateInterrupted:
      // A break is presented as an ordinary answer with a fixed text and status 200, not as a
      // failure.
      if (text != nullptr) *text = "Отменено";
      if (contentType != nullptr) *contentType = "plain/text";
      if (status != nullptr) *status = 200;
      return true;
    default:
      return false;
  }
  const std::string type = content_type();
  std::string answer;
  // Content of another type is not loaded: text stays empty while type and status are still given.
  // The same happens when the file cannot be opened.
  if (isTextAnswer(type)) {
    std::string hostPath;
    HANDLE file = INVALID_HANDLE_VALUE;
    if (io_host_path_w(m_tmp_file, hostPath)) {
      file = win_create_file_host(hostPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    }
    if (file != INVALID_HANDLE_VALUE) {
      std::string whole;
      char block[1024];
      bool failed = false;
      for (;;) {
        DWORD got = 0;
        if (!win_read_file(file, block, sizeof block, &got)) {
          failed = true;
          break;
        }
        if (got == 0) break;
        whole.append(block, got);
      }
      win_close_file(file);
      if (failed) {
        answer = "Ошибка чтения временного файла скачанного содержимого";
      } else if (whole.empty()) {
        answer = "Сервер вернул пустой ответ";
      } else {
        answer = strip_tags(whole);
      }
    }
  }
  if (text != nullptr) *text = answer;
  if (contentType != nullptr) *contentType = type;
  if (status != nullptr) *status = m_http_status;
  log_message(5, "%s: content_type '%s' http_status %ld", "MyBassFilterCurlSource::GetResponse", type.c_str(),
              m_http_status.load());
  return true;
}

// ---- the download thread

DWORD WINAPI MyBassFilterCurlSource::_worker_entry(LPVOID self)
{
  return static_cast<DWORD>(static_cast<MyBassFilterCurlSource*>(self)->_worker());
}

int MyBassFilterCurlSource::_worker()
{
  // One handle serves all rounds of worker, which is how cookies received in one round go out with
  // the next.
  CURL* curl = curlEasyInitEx(m_url.c_str(), 0, nullptr, false, webLogToProgram, nullptr);
  if (curl == nullptr) {
    log_message(1, "%s: curl_easy_init() failed()", "MyBassFilterCurlSource::_worker");
    return eStateCurlIntError;
  }
  // decide_round queries the transfer through m_curl, so it must be set for as long as callbacks
  // can run.
  m_curl = curl;
  const int result = worker(curl);
  m_curl = nullptr;
  // Cleanup is also the point at which libcurl writes the cookie jar file.
  curl_easy_cleanup(curl);
  return result;
}

// Runs transfers until one gives a result to keep. A text page that sets a cookie is thrown away
// and requested again: a first 200 "text/html" with Set-Cookie empties the file, and the second
// round, sent with the cookie, is stored. The last permitted round is never discarded, so the loop
// ends with a result in hand.
int MyBassFilterCurlSource::worker(CURL* curl)
{
  static const char* const kOp = "MyBassFilterCurlSource::worker";
  struct curl_slist* headers = nullptr;
  for (const std::string& line : m_header_lines) headers = curl_slist_append(headers, line.c_str());
  int result = eStateSucceeded;
  for (int round = 1; round <= kMaxRounds; ++round) {
    m_rounds = round;
    {
      std::lock_guard<std::mutex> guard(m_data_lock);
      m_content_type.clear();
    }
    if (_curl_prepare(curl, headers) != CURLE_OK) {
      result = eStateCurlParamError;
      break;
    }
    // Reset per round and not per answer, so a cookie set by a redirect still counts when the page
    // it leads to is judged.
    m_cookie_count = 0;
    m_skip_bytes = 0;
    m_discard_round = false;
    m_last_round = round == kMaxRounds;
    log_message(5, "%s: invoke curl_easy_perform", kOp);
    const CURLcode code = curl_easy_perform(curl);
    m_last_curl_result = code;
    curlLogTlsInfo(curl, code, "MyBassFilterCurlSource");
    log_message(5, "%s: curl_easy_perform done, curl_code %u", kOp, static_cast<unsigned>(code));
    if (code == CURLE_ABORTED_BY_CALLBACK) {
      result = eStateInterrupted;
      break;
    }
    // A partial transfer is not treated as a connection error; its status decides below.
    if (code != CURLE_OK && code != CURLE_PARTIAL_FILE) {
      result = eStateCurlConnectionError;
      break;
    }
    long status = 0;
    if (curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status) != CURLE_OK) {
      result = eStateCurlParamError;
      break;
    }
    char* type = nullptr;
    if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type != nullptr) {
      // Copied at once, because the string belongs to the curl handle.
      std::lock_guard<std::mutex> guard(m_data_lock);
      m_content_type = type;
    }
    m_http_status = status;
    if (status != 200 && status != 206) {
      result = eStateHttpError;
      break;
    }
    if (!m_discard_round) {
      result = eStateSucceeded;
      break;
    }
    // The page only set a cookie, which the jar now holds; what the file had belongs to no
    // answer that comes next, so the next round starts on an empty file.
    if (!truncate_tmp_file()) {
      result = eStateIoError;
      break;
    }
  }
  // libcurl keeps only a pointer to the list, so it may be freed only after the last transfer.
  curl_slist_free_all(headers);
  return result;
}

// Runs on the download thread, between transfers. CREATE_ALWAYS empties the file, and the zeroed
// count makes the next _curl_prepare ask for the whole body.
bool MyBassFilterCurlSource::truncate_tmp_file()
{
  close_write_handle();
  std::string hostPath;
  if (io_host_path_w(m_tmp_file, hostPath)) {
    m_write_handle = win_create_file_host(hostPath, GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS);
  }
  if (m_write_handle == INVALID_HANDLE_VALUE) {
    log_message(1, "%s: cannot create fail pair '%s' on url '%s'. %s", "MyBassFilterCurlSource::truncate_tmp_file",
                m_tmp_file_a.c_str(), redact_url(m_url).c_str(), lastErrorText().c_str());
    return false;
  }
  std::lock_guard<std::mutex> guard(m_data_lock);
  m_bytes_written = 0;
  return true;
}

// Sets every option anew for each round, because the range depends on what the file holds at that
// moment. The chained conditions stop at the first refusal and return its code, which worker turns
// into eStateCurlParamError.
CURLcode MyBassFilterCurlSource::_curl_prepare(CURL* curl, struct curl_slist* headers)
{
  static const char* const kOp = "MyBassFilterCurlSource::_curl_prepare";
  CURLcode code = CURLE_OK;
  // Every option's result is the last transfer result; the first refused one ends the round.
  auto set = [&](CURLcode result) {
    m_last_curl_result = result;
    code = result;
    return result == CURLE_OK;
  };
  const std::string shownUrl = redact_url(m_url);
  log_message(4, "%s: CURLOPT_URL '%s'", kOp, shownUrl.c_str());
  // Peers and host names stay verified as the web client's handles set them.
  if (!set(curl_easy_setopt(curl, CURLOPT_URL, m_url.c_str())) || !set(set_best_cipherset(curl, m_url.c_str())) ||
      !set(curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L)) ||
      !set(curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 15L)) ||
      !set(curl_easy_setopt(curl, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4)))) {
    return code;
  }
  // Without CURLOPT_NOPROGRESS set to 0 libcurl would not call progress_callback, and neither the
  // stop event nor the Stop key would be noticed.
  if (!set(curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress_callback)) ||
      !set(curl_easy_setopt(curl, CURLOPT_XFERINFODATA, this)) ||
      !set(curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L))) {
    return code;
  }
  if (!set(curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, write_callback)) ||
      !set(curl_easy_setopt(curl, CURLOPT_WRITEDATA, this))) {
    return code;
  }
  std::string cookieFile;
  if (!io_host_path(kCookieFile, cookieFile)) cookieFile.clear();
  // With no host path an empty file name still turns on libcurl's cookie handling in memory, and
  // the null jar means nothing is saved.
  if (!set(curl_easy_setopt(curl, CURLOPT_COOKIEFILE, cookieFile.c_str())) ||
      !set(curl_easy_setopt(curl, CURLOPT_COOKIEJAR, cookieFile.empty() ? nullptr : cookieFile.c_str()))) {
    return code;
  }
  if (!set(curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, header_callback)) ||
      !set(curl_easy_setopt(curl, CURLOPT_HEADERDATA, this))) {
    return code;
  }
  if (headers != nullptr && !set(curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers))) return code;
  if (!m_user_agent.empty()) {
    log_message(4, "%s: CURLOPT_USERAGENT '%s'", kOp, m_user_agent.c_str());
    if (!set(curl_easy_setopt(curl, CURLOPT_USERAGENT, m_user_agent.c_str()))) return code;
  }
  log_message(4, "%s: CURLOPT_NOBODY = 0", kOp);
  if (!set(curl_easy_setopt(curl, CURLOPT_NOBODY, 0L))) return code;
  // Both offsets start at the present size; decide_round corrects them once the server's answer is
  // known.
  const uint64_t present = bytes_written();
  m_range_start = present;
  m_progress_offset = present;
  if (present > 0) {
    // Room for the 20 digits of the largest 64-bit number, the dash and the terminator. libcurl
    // copies the string, so a local buffer is enough.
    char range[32];
    std::snprintf(range, sizeof range, "%llu-", static_cast<unsigned long long>(present));
    log_message(1, "%s: range: %s url '%s'", kOp, range, shownUrl.c_str());
    set(curl_easy_setopt(curl, CURLOPT_RANGE, range));
  } else {
    // A round after an emptied file asks for the whole body again.
    set(curl_easy_setopt(curl, CURLOPT_RANGE, nullptr));
  }
  return code;
}

size_t MyBassFilterCurlSource::header_callback(char* data, size_t size, size_t count, void* user)
{
  auto* self = static_cast<MyBassFilterCurlSource*>(user);
  const size_t bytes = size * count;
  const std::string line(data, bytes);
  self->log_message(5, "> Received header: %s", loggableHeader(line).c_str());
  // "Set-Cookie:" is 11 characters, and data is not null-terminated, so the length is tested
  // before the comparison.
  if (bytes > 10 && strncasecmp(data, "Set-Cookie:", 11) == 0) ++self->m_cookie_count;
  // The blank line ends one answer's headers and comes before its body, so the decision is ready
  // when write_callback gets the first block.
  if (line == "\r\n" || line == "\n") self->decide_round();
  return bytes;
}

void MyBassFilterCurlSource::decide_round()
{
  // The end of one answer's headers; after a redirect the next answer decides again.
  long status = 0;
  curl_easy_getinfo(m_curl, CURLINFO_RESPONSE_CODE, &status);
  char* type = nullptr;
  curl_easy_getinfo(m_curl, CURLINFO_CONTENT_TYPE, &type);
  const uint64_t rangeStart = m_range_start;
  m_progress_offset = rangeStart;
  // The server ignored the range: its body repeats the bytes the file already holds.
  m_skip_bytes = rangeAnswerSkip(status, rangeStart);
  if (m_skip_bytes > 0) {
    // The body now starts at byte 0, and so does curl's count. With 5000 bytes held and 7000
    // received, progress is 7000; keeping the offset would give 12000.
    m_progress_offset = 0;
    log_message(1, "%s: status 200 to a range request, skipping the first %llu bytes",
                "MyBassFilterCurlSource::header_callback", static_cast<unsigned long long>(rangeStart));
  }
  // A text page that sets a cookie is refetched with the cookie; its body is never served.
  m_discard_round = (status == 200 || status == 206) && !m_last_round && m_cookie_count > 0 &&
                    type != nullptr && isTextAnswer(type);
}

// Appends a block of the body on the download thread. Returning anything but the full size makes
// curl fail the transfer, which worker reports as eStateCurlConnectionError; a nonzero
// break_code() and a failed write both end it that way.
size_t MyBassFilterCurlSource::write_callback(char* data, size_t size, size_t count, void* user)
{
  auto* self = static_cast<MyBassFilterCurlSource*>(user);
  const size_t bytes = size * count;
  if (self->break_code() != 0) return 0;
  const char* from = data;
  size_t left = bytes;
  rangeAnswerConsume(self->m_skip_bytes, from, left);
  // Skipped or discarded bytes are still reported as taken, otherwise curl would abort.
  if (self->m_discard_round || left == 0) return bytes;
  DWORD written = 0;
  if (!win_write_file(self->m_write_handle, from, static_cast<DWORD>(left), &written) || written != left) {
    self->log_message(1, "%s: cannot write file '%s' on url '%s'. %s", "MyBassFilterCurlSource::write_callback",
                      self->m_tmp_file_a.c_str(), redact_url(self->m_url).c_str(), lastErrorText().c_str());
    return 0;
  }
  std::lock_guard<std::mutex> guard(self->m_data_lock);
  // Counted only after the write succeeded: a reader that sees the new count must find those bytes
  // in the file.
  self->m_bytes_written += left;
  self->m_progress_loop->setProgress64(self->m_bytes_written, self->m_total_length);
  SetEvent(self->m_data_event);
  return bytes;
}

int MyBassFilterCurlSource::progress_callback(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t,
                                              curl_off_t)
{
  auto* self = static_cast<MyBassFilterCurlSource*>(user);
  // The only case that aborts from here; worker turns it into eStateInterrupted. libcurl also
  // calls this function while no data arrives, so a stalled download can be stopped.
  if (WaitForSingleObject(self->m_stop_event, 0) == WAIT_OBJECT_0) return 1;
  // A break only wakes self_wait_downloader and lets the transfer go on; it ends when the owner
  // closes and the stop event is set.
  if (self->m_key_break && kbd_check_break_event(1, true, 0, false)) SetEvent(self->m_break_event);
  if (self->m_progress_callback != nullptr) {
    const uint64_t offset = self->m_progress_offset;
    const uint64_t now = dlNow > 0 ? static_cast<uint64_t>(dlNow) : 0;
    // An unknown total stays unknown.
    const uint64_t total = dlTotal > 0 ? offset + static_cast<uint64_t>(dlTotal) : 0;
    // curl counts only the current transfer, so the resumed part is added: offset 5000, 1000
    // received of 15000 is reported as 6000 of 20000.
    self->m_progress_callback(offset + now, total, self->m_progress_context);
  }
  if (self->break_code() != 0) SetEvent(self->m_break_event);
  return 0;
}
