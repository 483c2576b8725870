/*
 * Creates the folders and files that entries are unpacked into, working from open descriptors
 * instead of full paths. A path is split into names, the folder chain is opened one name at a
 * time, and the file is created relative to the last folder's descriptor. Data is then written and
 * the file finished, which must come last because a later write would change the modification time
 * again. Descriptors travel in an owning, move-only holder, and an invalid holder is how opening
 * reports failure.
 */
#include "app/zip/zip_output.h"

#include "app/text/cu_convert.h"
#include "app/win32any/host_names.h"
#include "app/zip/zip_meta.h"
#include "app/zip/zip_names.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

int openFolderAt(int parentFd, const std::string& name)
{
  return ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// One step down: the existing folder (by exact name, else without regard to case) or a new one.
int descend(int parentFd, const std::string& name)
{
  int fd = openFolderAt(parentFd, name);
  // Only a missing name goes on to the search and creation; a link or a plain file under this
  // exact name fails here.
  if (fd >= 0 || errno != ENOENT) return fd;
  std::string found;
  if (io_find_name_nocase(parentFd, name, found)) return openFolderAt(parentFd, found);
  // EEXIST is accepted because the folder may have appeared since the search; the open that
  // follows still applies the same link and folder checks.
  if (::mkdirat(parentFd, name.c_str(), 0777) != 0 && errno != EEXIST) return -1;
  return openFolderAt(parentFd, name);
}

struct timespec fileTimeToTimespec(uint64_t fileTime)
{
  struct timespec result {};
  // The unsigned difference wraps for times before 1970, and the cast turns it into a negative
  // tick count.
  const int64_t ticks = static_cast<int64_t>(fileTime - ZIP_UNIX_EPOCH_FILE_TIME);
  result.tv_sec = static_cast<time_t>(ticks / 10000000);
  result.tv_nsec = static_cast<long>(ticks % 10000000) * 100;
  // Nanoseconds must lie in 0 to 999999999. One tick before 1970 gives 0 s and -100 ns, which
  // becomes -1 s and 999999900 ns.
  if (result.tv_nsec < 0) {
    result.tv_nsec += 1000000000;
    result.tv_sec -= 1;
  }
  return result;
}

}  // namespace

cZipFd::~cZipFd()
{
  if (m_fd >= 0) ::close(m_fd);
}

cZipFd& cZipFd::operator=(cZipFd&& other) noexcept
{
  if (this != &other) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = other.release();
  }
  return *this;
}

int cZipFd::release()
{
  // Leaves -1 behind, so the destructor does not close a descriptor that now belongs to the
  // caller.
  return std::exchange(m_fd, -1);
}

std::vector<std::string> zip_path_components(std::wstring_view path)
{
  std::vector<std::string> components;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = start;
    while (end < path.size() && !zip_is_separator(path[end])) ++end;
    const std::wstring_view part = path.substr(start, end - start);
    if (!part.empty() && part != L".") components.push_back(cu_unicode_to_utf8(part));
    start = end + 1;
  }
  return components;
}

cZipFd zip_open_folder_chain(const std::string& hostBase, const std::vector<std::string>& components)
{
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  cZipFd folder(::open(hostBase.c_str(), flags));
  if (!folder.valid() && errno == ENOENT && ::mkdir(hostBase.c_str(), 0777) == 0) {
    folder = cZipFd(::open(hostBase.c_str(), flags));
  }
  for (const std::string& name : components) {
    if (!folder.valid()) break;
    // The child is opened before the assignment closes its parent, so at most two descriptors of
    // the chain are held at once.
    folder = cZipFd(descend(folder.get(), name));
  }
  return folder;
}

cZipFd zip_create_output_file(int folderFd, const std::string& name)
{
  if (name.empty()) return cZipFd();
  std::string actual = name;
  struct stat status {};
  // The exact name wins; otherwise an existing "Readme.TXT" is reused for "readme.txt". Links are
  // not followed, so a dangling one counts as present and is refused by the open.
  if (::fstatat(folderFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT) {
    std::string found;
    if (io_find_name_nocase(folderFd, name, found)) actual = found;
  }
  // Non-blocking only so that a FIFO planted under the name cannot hold the open; it is
  // refused below like every other non-regular file.
  cZipFd file(::openat(folderFd, actual.c_str(),
                       O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
  if (!file.valid()) return file;
  if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) return cZipFd();
  // Not shared: another holder keeps us out, and we keep others out while writing.
  if (::flock(file.get(), LOCK_EX | LOCK_NB) != 0) return cZipFd();
  // Emptied only once the lock is held, which is why the open does not truncate: a file locked by
  // another holder keeps its contents.
  if (::ftruncate(file.get(), 0) != 0) return cZipFd();
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

bool zip_write_all(int fd, const void* data, size_t size)
{
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    // An interrupted write is retried from the same place, and a short one continues after the
    // bytes taken.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

void zip_finish_output_file(int fd, const ZipTimes& times, bool readOnly)
{
  const struct timespec stamps[2] = {fileTimeToTimespec(times.lastAccess),
                                     fileTimeToTimespec(times.lastWrite)};
  ::futimens(fd, stamps);
  if (!readOnly) return;
  struct stat status {};
  // The mask clears the three write bits, so 0644 becomes 0444; the descriptor already open stays
  // writable.
  if (::fstat(fd, &status) == 0) ::fchmod(fd, status.st_mode & 07555);
}
