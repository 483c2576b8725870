/*
 * Reads the registry text together with an identity stamp, swaps in a new text by renaming a
 * finished temporary file over the old one, and locks the folder for one change. The read and
 * replace functions do not take the lock themselves: a writer has to hold cRegistryFileLock from
 * before its read until its replace is done, or two writers could overwrite each other's work.
 * Failed system calls come back as Win32 codes translated from errno.
 */
#include "platform/registry/registry_file.h"

#include "platform/wince/lasterror.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string folderOf(const std::string& hostPath)
{
  // "/a/registry.ini" gives "/a", "/registry.ini" gives "/", and a bare "registry.ini" gives ".".
  const size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

RegistryFileStamp stampOf(const struct stat& info)
{
  RegistryFileStamp stamp;
  stamp.exists = true;
  stamp.device = info.st_dev;
  stamp.inode = info.st_ino;
  stamp.size = info.st_size;
  stamp.modified = info.st_mtim;
  return stamp;
}

DWORD lastErrno() { return win32_error_from_errno(errno); }

bool writeAll(int fd, const std::string& text)
{
  size_t done = 0;
  while (done < text.size()) {
    // A write may take only part of the text, so the loop goes on from `done`; a call interrupted
    // by a signal is repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool readAll(int fd, std::string& text)
{
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    text.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

bool RegistryFileStamp::operator==(const RegistryFileStamp& other) const
{
  if (exists != other.exists) return false;
  if (!exists) return true;
  return device == other.device && inode == other.inode && size == other.size &&
         modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

DWORD registry_file_stamp(const std::string& hostPath, RegistryFileStamp& stamp)
{
  struct stat info;
  if (::stat(hostPath.c_str(), &info) == 0) {
    stamp = stampOf(info);
    return ERROR_SUCCESS;
  }
  stamp = RegistryFileStamp{};
  // errno still belongs to the failed stat here; a missing file is a valid state and not an error.
  return errno == ENOENT ? ERROR_SUCCESS : lastErrno();
}

DWORD registry_file_read(const std::string& hostPath, std::string& text, RegistryFileStamp& stamp)
{
  text.clear();
  stamp = RegistryFileStamp{};
  const int fd = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? ERROR_SUCCESS : lastErrno();
  struct stat info;
  DWORD result = ERROR_SUCCESS;
  // The identity is taken before the bytes, so a change made during the read is not hidden behind
  // a newer stamp.
  if (::fstat(fd, &info) != 0 || !readAll(fd, text)) {
    result = lastErrno();
  } else {
    stamp = stampOf(info);
  }
  ::close(fd);
  return result;
}

DWORD registry_file_replace(const std::string& hostPath, const std::string& text,
                            RegistryFileStamp& stamp)
{
  // The temporary file sits in the same folder because rename cannot move a file across
  // filesystems.
  std::string temporary = hostPath + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return lastErrno();
  struct stat info;
  // The bytes are synced before the rename, so the final name never points at data still to be
  // written. The identity comes from the descriptor, and the rename keeps the inode, so it
  // describes this very file.
  const bool written = writeAll(fd, text) && ::fsync(fd) == 0 && ::fstat(fd, &info) == 0;
  DWORD result = written ? ERROR_SUCCESS : lastErrno();
  ::close(fd);
  if (result == ERROR_SUCCESS && ::rename(temporary.c_str(), hostPath.c_str()) != 0) {
    result = lastErrno();
  }
  if (result != ERROR_SUCCESS) {
    ::unlink(temporary.c_str());
    return result;
  }
  stamp = stampOf(info);
  // The rename itself must survive a power cut, not only the new file's bytes.
  const int folder = ::open(folderOf(hostPath).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return ERROR_SUCCESS;
}

cRegistryFileLock::cRegistryFileLock(const std::string& hostPath)
{
  const std::string folder = folderOf(hostPath);
  std::error_code ec;
  // The error code is not looked at: if the folder could not be made, the open below fails and
  // supplies the error.
  std::filesystem::create_directories(folder, ec);
  m_folder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (m_folder < 0) {
    m_error = lastErrno();
    return;
  }
  // The folder is locked, not the file, because a replace gives the file a new inode and a lock on
  // the old one would not stop later writers. The lock belongs to this open descriptor, so a
  // second lock object in the same process waits as well, and a thread that took it twice would
  // hang.
  while (::flock(m_folder, LOCK_EX) != 0) {
    if (errno == EINTR) continue;
    m_error = lastErrno();
    return;
  }
}

cRegistryFileLock::~cRegistryFileLock()
{
  if (m_folder >= 0) ::close(m_folder);
}
