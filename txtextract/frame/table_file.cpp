/*
 * Opens, reads, writes and measures one file through the shared function table, after turning the
 * device path into a host path. The position of the next read is tracked so that consecutive reads
 * skip the seek; a write or a failed readAt sets it to kUnknown, which makes the next readAt seek
 * again. Errors come back as false or 0.
 */
#include "txtextract/frame/table_file.h"

#include "txtextract/frame/zip_file_functions.h"

#include "app/win32any/io_path.h"

#include <string>
#include <sys/stat.h>

namespace {

const zlib_filefunc64_def& table() { return txt_zip_file_functions(); }

}  // namespace

bool cTableFile::open(const char* devicePath, eMode mode)
{
  close();
  std::string hostPath;
  if (devicePath == nullptr || !io_host_path(devicePath, hostPath)) return false;
  int flags = ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING;
  if (mode == eCreate) flags = ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE;
  if (mode == eWriteExisting) flags = ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_WRITE;
  // A pipe or device under a document's name would block the reader or feed it without end.
  struct stat info {};
  // eCreate skips the check because its file need not exist yet.
  if (mode != eCreate && (::stat(hostPath.c_str(), &info) != 0 || !S_ISREG(info.st_mode))) return false;
  m_stream = table().zopen64_file(table().opaque, hostPath.c_str(), flags);
  if (m_stream == nullptr) return false;
  m_position = 0;
  if (mode == eWriteExisting && table().zseek64_file(table().opaque, m_stream, 0, ZLIB_FILEFUNC_SEEK_END) != 0) {
    close();
    return false;
  }
  return true;
}

size_t cTableFile::read(void* buffer, size_t size)
{
  if (m_stream == nullptr) return 0;
  const size_t done = table().zread_file(table().opaque, m_stream, buffer, static_cast<uLong>(size));
  // An unknown position must stay unknown: ~0 plus 10 bytes would wrap to 9 and pass for a real
  // offset.
  if (m_position != kUnknown) m_position += done;
  return done;
}

bool cTableFile::readAt(uint64_t offset, void* buffer, size_t size)
{
  if (m_stream == nullptr) return false;
  if (offset != m_position) {
    // Forgotten before the seek, so that a failed one leaves no false position behind.
    m_position = kUnknown;
    if (table().zseek64_file(table().opaque, m_stream, offset, ZLIB_FILEFUNC_SEEK_SET) != 0) return false;
    m_position = offset;
  }
  if (read(buffer, size) != size) {
    m_position = kUnknown;
    return false;
  }
  return true;
}

bool cTableFile::write(const void* buffer, size_t size)
{
  if (m_stream == nullptr) return false;
  if (size == 0) return true;
  m_position = kUnknown;
  return table().zwrite_file(table().opaque, m_stream, buffer, static_cast<uLong>(size)) == size;
}

uint64_t cTableFile::size()
{
  if (m_stream == nullptr) return 0;
  m_position = kUnknown;
  if (table().zseek64_file(table().opaque, m_stream, 0, ZLIB_FILEFUNC_SEEK_END) != 0) return 0;
  const ZPOS64_T end = table().ztell64_file(table().opaque, m_stream);
  // The size is still returned when this rewind fails; the position then stays unknown.
  if (table().zseek64_file(table().opaque, m_stream, 0, ZLIB_FILEFUNC_SEEK_SET) == 0) m_position = 0;
  return end == static_cast<ZPOS64_T>(-1) ? 0 : end;
}

bool cTableFile::failed() const
{
  return m_stream != nullptr && table().zerror_file(table().opaque, m_stream) != 0;
}

bool cTableFile::close()
{
  if (m_stream == nullptr) return true;
  // Asked before closing, since the stream cannot be queried afterwards.
  const bool ok = !failed();
  const bool closed = table().zclose_file(table().opaque, m_stream) == 0;
  // Cleared even when closing failed, so the destructor does not close the stream twice.
  m_stream = nullptr;
  m_position = kUnknown;
  return ok && closed;
}
