#include "platform/thrledger/thread_liveness.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Field 22 of the stat line; the fields are counted after the command name, which may itself
// hold blanks and parentheses and so ends at the line's last ')'.
constexpr int kFirstFieldAfterName = 3;
constexpr int kStateField = 3;
constexpr int kStartTimeField = 22;

// "/proc/self/task/<id>/stat" without the formatting functions, which are not signal-safe.
void statPath(DWORD threadId, char* path)
{
  static const char prefix[] = "/proc/self/task/";
  static const char suffix[] = "/stat";
  char digits[16];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + threadId % 10);
    threadId /= 10;
  } while (threadId != 0);
  char* out = path;
  for (const char* p = prefix; *p != '\0'; ++p) *out++ = *p;
  while (count > 0) *out++ = digits[--count];
  for (const char* p = suffix; *p != '\0'; ++p) *out++ = *p;
  *out = '\0';
}

ssize_t readLine(const char* path, char* buffer, size_t size)
{
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  ssize_t total = 0;
  while (static_cast<size_t>(total) < size) {
    const ssize_t n = ::read(fd, buffer + total, size - static_cast<size_t>(total));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    total += n;
  }
  ::close(fd);
  return total;
}

}  // namespace

DWORD thread_current_id()
{
  return static_cast<DWORD>(::gettid());
}

uint64_t thread_start_time(DWORD threadId)
{
  if (threadId == 0) return 0;
  char path[48];
  statPath(threadId, path);
  char line[1024];
  const ssize_t length = readLine(path, line, sizeof line);
  ssize_t pos = length - 1;
  while (pos >= 0 && line[pos] != ')') --pos;
  if (pos < 0) return 0;
  uint64_t start = 0;
  bool any = false;
  for (int field = kFirstFieldAfterName; field <= kStartTimeField; ++field) {
    while (pos + 1 < length && line[pos + 1] == ' ') ++pos;
    const ssize_t begin = pos + 1;
    while (pos + 1 < length && line[pos + 1] != ' ') ++pos;
    if (begin > pos) return 0;
    // A thread that has ended but is not yet reaped still has its entry.
    if (field == kStateField && (line[begin] == 'Z' || line[begin] == 'X')) return 0;
    if (field != kStartTimeField) continue;
    for (ssize_t i = begin; i <= pos && line[i] >= '0' && line[i] <= '9'; ++i) {
      start = start * 10 + static_cast<uint64_t>(line[i] - '0');
      any = true;
    }
  }
  // A thread started in the boot's first tick would read 0; count from 1 so that 0 keeps
  // meaning "not running".
  return any ? start + 1 : 0;
}
