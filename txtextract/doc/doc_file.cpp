/*
 * Holds one handle from the library's file-function table and reads through it at given offsets.
 * After a successful read m_position holds the offset where it ended, so a read that continues
 * there skips the seek; a failed read, size() and close() set it to kUnknown, which makes the next
 * read seek.
 */
#include "txtextract/doc/doc_file.h"

#include "app/win32any/io_path.h"
#include "txtextract/frame/zip_file_functions.h"

#include <string>

bool cDocFile::open(const char* devicePath, eMode mode)
{
  close();
  std::string hostPath;
  if (devicePath == nullptr || !io_host_path(devicePath, hostPath)) return false;
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  const int flags = mode == eRead ? ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING
                                  : ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE;
  m_handle = table.zopen64_file(table.opaque, hostPath.c_str(), flags);
  m_position = 0;
  return m_handle != nullptr;
}

bool cDocFile::readAt(uint64_t offset, void* buffer, size_t size)
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  if (offset != m_position) {
    // Cleared before the seek, so that a failed one leaves no stale position behind.
    m_position = kUnknown;
    if (table.zseek64_file(table.opaque, m_handle, offset, ZLIB_FILEFUNC_SEEK_SET) != 0) return false;
  }
  if (table.zread_file(table.opaque, m_handle, buffer, size) != size) {
    m_position = kUnknown;
    return false;
  }
  m_position = offset + size;
  return true;
}

bool cDocFile::write(const void* buffer, size_t size)
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  return table.zwrite_file(table.opaque, m_handle, buffer, size) == size;
}

uint64_t cDocFile::size()
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  // Seeking to the end moves the handle away from where the last read stopped.
  m_position = kUnknown;
  if (table.zseek64_file(table.opaque, m_handle, 0, ZLIB_FILEFUNC_SEEK_END) != 0) return 0;
  const ZPOS64_T end = table.ztell64_file(table.opaque, m_handle);
  return end == static_cast<ZPOS64_T>(-1) ? 0 : end;
}

bool cDocFile::close()
{
  // Closing again is harmless, which the destructor and open() rely on.
  if (m_handle == nullptr) return true;
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  const bool closed = table.zclose_file(table.opaque, m_handle) == 0;
  m_handle = nullptr;
  m_position = kUnknown;
  return closed;
}
