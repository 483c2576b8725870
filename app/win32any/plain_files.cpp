/*
 * Gives plain file access over the system handle layer, a whole-text write, and free-space queries
 * for the two cards. Handle calls turn the layer's success flag and byte count into one result.
 * The text write formats and converts its path, then hands a writing callback to the durable
 * writer. Free space comes from a mutex-guarded override when one is set, otherwise from statvfs,
 * with an environment value in between for the internal card.
 */
#include "app/win32any/plain_files.h"

#include "app/win32any/durable_files.h"
#include "app/win32any/host_error.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/lasterror.h"

#include <cerrno>
#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utility>

namespace {

// A refused path stores INVALID_HANDLE_VALUE, so the caller's variable never keeps an older handle
// after a failure.
bool openW(HANDLE* file, const std::wstring& path, DWORD access, DWORD share, DWORD disposition)
{
  std::string hostPath;
  *file = io_host_path_w(path, hostPath)
              ? win_create_file_host(hostPath, access, share, disposition)
              : INVALID_HANDLE_VALUE;
  return *file != INVALID_HANDLE_VALUE;
}

uint64_t freeBytes(const char* root)
{
  std::string hostPath;
  struct statvfs status {};
  if (!io_host_path(root, hostPath) || ::statvfs(hostPath.c_str(), &status) != 0) return 0;
  // Counts the blocks open to unprivileged users, in units of f_frsize; 1000 blocks of 4096 bytes
  // give 4096000. The cast makes the product 64 bits wide.
  return static_cast<uint64_t>(status.f_bavail) * status.f_frsize;
}

std::mutex g_internalFreeLock;
std::optional<uint64_t> g_internalFreeOverride;

// VOCAMOR_INTERNAL_FREE_BYTES as a whole decimal number; anything else is no value, and the
// file system answers.
std::optional<uint64_t> internalFreeFromEnvironment()
{
  const char* text = std::getenv("VOCAMOR_INTERNAL_FREE_BYTES");
  if (text == nullptr || *text == '\0') return std::nullopt;
  const char* end = text + std::strlen(text);
  uint64_t bytes = 0;
  const auto [stop, error] = std::from_chars(text, end, bytes);
  // Text left over after the digits, as in "12k", and numbers beyond 64 bits are both rejected;
  // from_chars accepts no sign or leading space here.
  if (error != std::errc() || stop != end) return std::nullopt;
  return bytes;
}

}  // namespace

bool file_create_for_write_w(HANDLE* file, const std::wstring& path, DWORD disposition)
{
  return openW(file, path, GENERIC_WRITE, FILE_SHARE_READ, disposition);
}

bool file_open_for_read_w(HANDLE* file, const std::wstring& path)
{
  return openW(file, path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
}

int64_t file_read_count(HANDLE file, void* buffer, DWORD count)
{
  DWORD done = 0;
  // A successful call that moved no bytes returns 0, which stays distinct from the failure value
  // -1.
  return win_read_file(file, buffer, count, &done) ? static_cast<int64_t>(done) : -1;
}

int64_t file_write_count(HANDLE file, const void* data, DWORD count)
{
  DWORD done = 0;
  return win_write_file(file, data, count, &done) ? static_cast<int64_t>(done) : -1;
}

bool file_seek64(HANDLE file, int64_t offset, int origin, uint64_t* position)
{
  // A false result with the last error at ERROR_SUCCESS still counts as a seek that worked. The
  // error must be read straight after the call, before anything can replace it.
  return win_seek_file(file, offset, origin, position) || GetLastError() == ERROR_SUCCESS;
}

bool file_close_handle(HANDLE file)
{
  return win_close_file(file) != FALSE;
}

bool write_string_to_file(const std::string& text, const char* pathFormat, ...)
{
  char path[IO_MAX_PATH_CHARS + 1];
  va_list arguments;
  va_start(arguments, pathFormat);
  const int length = std::vsnprintf(path, sizeof path, pathFormat, arguments);
  va_end(arguments);
  // vsnprintf reports the full length even when it cuts the text. 259 characters fill the buffer
  // with the terminator; a longer path is refused, so a shortened name is never written to.
  if (length < 0 || static_cast<size_t>(length) > IO_MAX_PATH_CHARS) return false;
  std::string hostPath;
  if (!io_host_path(path, hostPath)) return false;
  // Written whole before it takes the name, so that a power cut leaves the old file or the new.
  const bool written = io_write_host_file_durable(hostPath, true, [&](int fd) {
    // One write may take only part of the text: if 4 of 10 bytes go out, the next round sends the
    // remaining 6 from offset 4. Empty text skips the loop.
    for (size_t done = 0; done < text.size();) {
      const ssize_t put = ::write(fd, text.data() + done, text.size() - done);
      // An interrupted call wrote nothing, so the same piece is tried again.
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) {
        io_set_errno_error(errno, hostPath);
        return false;
      }
      done += static_cast<size_t>(put);
    }
    // Set on the open descriptor, where the process umask does not apply, so the file gets exactly
    // these permissions.
    if (::fchmod(fd, 0644) == 0) return true;
    io_set_errno_error(errno, hostPath);
    return false;
  });
  return written && !text.empty();
}

uint64_t internal_card_free_bytes()
{
  {
    std::lock_guard<std::mutex> lock(g_internalFreeLock);
    // Tests whether a value is present, not whether it is nonzero, so an override of 0 reports a
    // full card.
    if (g_internalFreeOverride) return *g_internalFreeOverride;
  }
  if (const std::optional<uint64_t> bytes = internalFreeFromEnvironment()) return *bytes;
  return freeBytes("\\Internal Card");
}

std::optional<uint64_t> internal_card_free_bytes_override(std::optional<uint64_t> bytes)
{
  std::lock_guard<std::mutex> lock(g_internalFreeLock);
  // Swapping under the lock hands back the earlier override, which a test can pass in again to
  // restore it.
  return std::exchange(g_internalFreeOverride, bytes);
}

namespace {
// The external card has its own lock and override, so setting one card's value leaves the other's
// alone.
std::mutex g_externalFreeLock;
std::optional<uint64_t> g_externalFreeOverride;
}  // namespace

// Asks the override first, then the file system; no environment value is consulted for this card.
uint64_t external_card_free_bytes()
{
  {
    std::lock_guard<std::mutex> lock(g_externalFreeLock);
    if (g_externalFreeOverride) return *g_externalFreeOverride;
  }
  return freeBytes("\\External Card");
}

std::optional<uint64_t> external_card_free_bytes_override(std::optional<uint64_t> bytes)
{
  std::lock_guard<std::mutex> lock(g_externalFreeLock);
  return std::exchange(g_externalFreeOverride, bytes);
}
