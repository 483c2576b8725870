#include "app/log/MyLoggerBase.h"

#include "app/log/cCrashText.h"
#include "app/log/crash_proc.h"
#include "app/log/log_millis.h"
#include "app/log/log_paths.h"
#include "app/text/text_paths.h"
#include "app/win32any/file_io.h"
#include "platform/wince/wince.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <strings.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr size_t kFlushThreshold = 32767;

char levelLetter(int level)
{
  switch (level) {
    case 0: return '!';
    case 1: return 'e';
    case 2: return 'w';
    default: return ' ';
  }
}

// The logger's own file calls are silent and unlogged: a failure logged from here would
// come back into the logger.
constexpr int kQuiet = eIoReportSilent;

void createLogsFolder()
{
  create_dir_tree_a(kLogsFolder, false, kQuiet, false);
}

// The log number a listed name stands for: n + 1 for "LOGn." with a ".TXT" or ".ZIP"
// extension in any case, else 0.
uint64_t numberAfter(const char* entryName)
{
  const char* name = file_name_of(entryName);
  const char* dot = std::strrchr(name, '.');
  if (dot == nullptr) return 0;
  if (strcasecmp(dot, ".TXT") != 0 && strcasecmp(dot, ".ZIP") != 0) return 0;
  if (std::strncmp(name, "LOG", 3) != 0) return 0;
  const char* digits = name + 3;
  if (*digits < '0' || *digits > '9') return 0;
  uint64_t n = 0;
  for (; *digits >= '0' && *digits <= '9'; ++digits) n = n * 10 + static_cast<unsigned>(*digits - '0');
  if (*digits != '.') return 0;
  return n + 1;
}

}  // namespace

MyLoggerBase::MyLoggerBase()
    : m_mainThreadId(GetCurrentThreadId()), m_millisecondOffset(log_millisecond_offset())
{
}

MyLoggerBase::~MyLoggerBase()
{
  close();
}

MyLoggerBase& MyLoggerBase::instance()
{
  // Never destroyed, and kept in static storage rather than on the heap: a library that carries
  // its own logger and is unloaded again (a COM server) takes the object with it instead of
  // leaving it unreachable.
  alignas(MyLoggerBase) static unsigned char storage[sizeof(MyLoggerBase)];
  static MyLoggerBase* const logger = new (storage) MyLoggerBase();
  return *logger;
}

namespace {

// Builds the logger before main and closes its file at exit; the object itself stays, so
// lines logged by later exit code collect in memory instead of touching a freed logger.
struct cLoggerLifetime {
  cLoggerLifetime() { MyLoggerBase::instance(); }
  ~cLoggerLifetime() { MyLoggerBase::instance().close(); }
} g_loggerLifetime;

}  // namespace

void MyLoggerBase::startFile()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_fd.load() >= 0) close();
  createLogsFolder();
  m_logNumber = nextLogNumber();
  open(true);
}

std::string MyLoggerBase::timePrefix() const
{
  SYSTEMTIME now;
  GetLocalTime(&now);
  char text[32];
  std::snprintf(text, sizeof text, "%.2u:%.2u:%.2u.%3.3u ", now.wHour, now.wMinute, now.wSecond,
                log_millis_in_second(m_millisecondOffset));
  return text;
}

std::string MyLoggerBase::threadField(int level) const
{
  const DWORD thread = GetCurrentThreadId();
  char text[64];
  if (thread == m_labelThread && !m_label.empty()) {
    std::snprintf(text, sizeof text, " %s %c ", m_label.c_str(), levelLetter(level));
  } else if (thread == m_mainThreadId) {
    std::snprintf(text, sizeof text, " <main>   %c ", levelLetter(level));
  } else {
    std::snprintf(text, sizeof text, " %8.8x %c ", static_cast<unsigned>(thread), levelLetter(level));
  }
  return text;
}

void MyLoggerBase::formatLine(std::string& line, int level, const std::string& message, bool skipWrite)
{
  std::string prefix = timePrefix();
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  prefix += threadField(level);
  if (!skipWrite) writeLine(prefix, message);
  line = prefix;
  line += ' ';
  line += message;
}

void MyLoggerBase::writeLine(const std::string& prefix, const std::string& message)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_buffer += prefix;
  m_buffer += ' ';
  m_buffer += message;
  m_buffer += '\n';
  if (m_open && m_buffer.size() > kFlushThreshold) {
    flushBuffer();
  } else if (!m_open) {
    trimClosedBuffer();
  }
}

void MyLoggerBase::trimClosedBuffer()
{
  if (m_buffer.size() <= kClosedBufferLimit) return;
  const size_t cut = m_buffer.find('\n', m_buffer.size() - kClosedBufferLimit / 2);
  m_buffer.erase(0, cut == std::string::npos ? m_buffer.size() : cut + 1);
}

void MyLoggerBase::writeBufferToFile()
{
  const int fd = m_fd.load();
  if (fd >= 0) crash_write_all(fd, m_buffer.data(), m_buffer.size());
}

void MyLoggerBase::flushBuffer()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_closed || m_buffer.empty()) return;
  open(false);
  // Write errors are not reported: the text is dropped after the attempt either way.
  writeBufferToFile();
  m_buffer.clear();
}

bool MyLoggerBase::openFile(const std::string& devicePath)
{
  std::string host;
  if (!io_host_path(devicePath, host)) return false;
  const int fd = ::open(host.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  m_fd.store(fd);
  return true;
}

void MyLoggerBase::open(bool reset)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (reset) m_closed = false;
  if (m_closed || m_fd.load() >= 0) return;
  char name[260];
  std::snprintf(name, sizeof name, "%s/LOG%.5llu%s.TXT", kLogsFolder,
                static_cast<unsigned long long>(m_logNumber), "");
  m_fileName = name;
  if (!openFile(m_fileName)) {
    createLogsFolder();
    if (!openFile(m_fileName)) return;
  }
  std::strncpy(m_crashName, m_fileName.c_str(), sizeof m_crashName - 1);
  m_open = true;
  const DWORD thread = GetCurrentThreadId();
  char text[80];
  std::snprintf(text, sizeof text, "Opened by tid 0x%8.8x (%u decimal)", static_cast<unsigned>(thread),
                static_cast<unsigned>(thread));
  std::string line;
  formatLine(line, 0, text, false);
  flushBuffer();
}

void MyLoggerBase::close()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  if (m_open) flushBuffer();
  const int fd = m_fd.exchange(-1);
  if (fd >= 0) ::close(fd);
  m_closed = true;
  m_open = false;
}

std::string MyLoggerBase::currentFileName()
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  return m_open ? m_fileName : std::string();
}

uint64_t MyLoggerBase::nextLogNumber()
{
  if (create_dir_tree_a(kLogsFolder, true, kQuiet, false) < 1) return 0;
  FindHandle* listing = nullptr;
  const int found = find_first_a(&listing, kLogsFolder, kQuiet, false);
  if (found < 0) return 0;
  uint64_t result = 0;
  if (found == 1) {
    FileStatInfo entry;
    while (find_next_a(listing, &entry, kQuiet) == 1) {
      if ((entry.mode & IO_MODE_FOLDER) != 0) continue;
      const uint64_t next = numberAfter(entry.name);
      if (next > result) result = next;
    }
    if (!find_close(listing)) return 0;
  }
  return result == 0 ? 1 : result;
}

void MyLoggerBase::setThreadLabel(DWORD threadId, const std::string& label)
{
  std::lock_guard<std::recursive_mutex> guard(m_lock);
  m_labelThread = threadId;
  m_label = label;
}

void MyLoggerBase::flushForCrash()
{
  // Another thread may hold the lock forever once this one has crashed: wait a bounded time.
  for (int attempt = 0; attempt < 200; ++attempt) {
    if (m_lock.try_lock()) {
      if (m_open && !m_closed) writeBufferToFile();
      m_buffer.clear();
      m_lock.unlock();
      return;
    }
    const timespec pause{0, 5 * 1000 * 1000};
    nanosleep(&pause, nullptr);
  }
}

void MyLoggerBase::writeLineForCrash(int level, const char* message)
{
  flushForCrash();
  const int fd = m_fd.load();
  if (fd < 0) return;
  SYSTEMTIME now;
  GetLocalTime(&now);
  cCrashChars line;
  line.dec(now.wHour, 2).text(":").dec(now.wMinute, 2).text(":").dec(now.wSecond, 2).text(".");
  line.dec(log_millis_in_second(m_millisecondOffset), 3).text(" ");
  // The label is only read: it was set at start-up, long before any crash.
  const DWORD thread = GetCurrentThreadId();
  const char letter[2] = {levelLetter(level), '\0'};
  if (thread == m_labelThread && !m_label.empty()) {
    line.text(" ").text(m_label.c_str()).text(" ");
  } else if (thread == m_mainThreadId) {
    line.text(" <main>   ");
  } else {
    line.text(" ").hex(thread, 8).text(" ");
  }
  line.text(letter).text("  ").text(message).text("\n");
  crash_write_all(fd, line.c_str(), line.size());
}

bool MyLoggerBase::currentFileNameForCrash(char* out, size_t size) const
{
  if (size == 0 || m_fd.load() < 0) return false;
  std::strncpy(out, m_crashName, size - 1);
  out[size - 1] = '\0';
  return out[0] != '\0';
}
