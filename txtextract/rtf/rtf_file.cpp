#include "txtextract/rtf/rtf_file.h"

#include "txtextract/frame/zip_file_functions.h"

namespace {

constexpr size_t kReadChunk = 64 * 1024;

}  // namespace

cRtfFileReader::cRtfFileReader() : m_buffer(new unsigned char[kReadChunk]) {}

cRtfFileReader::~cRtfFileReader()
{
  if (m_file != nullptr) {
    const zlib_filefunc64_def& table = txt_zip_file_functions();
    table.zclose_file(table.opaque, m_file);
  }
}

bool cRtfFileReader::open(const std::string& hostPath)
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  m_file = table.zopen64_file(table.opaque, hostPath.c_str(), ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
  return m_file != nullptr;
}

uint64_t cRtfFileReader::size()
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  if (table.zseek64_file(table.opaque, m_file, 0, ZLIB_FILEFUNC_SEEK_END) != 0) return 0;
  const ZPOS64_T end = table.ztell64_file(table.opaque, m_file);
  if (table.zseek64_file(table.opaque, m_file, 0, ZLIB_FILEFUNC_SEEK_SET) != 0) {
    m_failed = true;
    return 0;
  }
  return end == static_cast<ZPOS64_T>(-1) ? 0 : end;
}

bool cRtfFileReader::refill()
{
  if (m_failed) return false;
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  const uLong read = table.zread_file(table.opaque, m_file, m_buffer.get(), kReadChunk);
  if (read == 0) {
    m_failed = table.zerror_file(table.opaque, m_file) != 0;
    return false;
  }
  m_bufferStart += m_end;
  m_position = 0;
  m_end = read;
  return true;
}

cRtfFileWriter::cRtfFileWriter() : m_buffer(new unsigned char[kCapacity]) {}

cRtfFileWriter::~cRtfFileWriter() { close(); }

bool cRtfFileWriter::create(const std::string& hostPath)
{
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  m_file = table.zopen64_file(table.opaque, hostPath.c_str(), ZLIB_FILEFUNC_MODE_CREATE | ZLIB_FILEFUNC_MODE_WRITE);
  return m_file != nullptr;
}

void cRtfFileWriter::flush()
{
  if (m_used == 0 || m_failed) {
    m_used = 0;
    return;
  }
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  m_failed = table.zwrite_file(table.opaque, m_file, m_buffer.get(), m_used) != m_used;
  m_used = 0;
}

bool cRtfFileWriter::close()
{
  if (m_file == nullptr) return !m_failed;
  flush();
  const zlib_filefunc64_def& table = txt_zip_file_functions();
  if (table.zclose_file(table.opaque, m_file) != 0) m_failed = true;
  m_file = nullptr;
  return !m_failed;
}
