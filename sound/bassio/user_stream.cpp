/*
 * Presents a local file or a URL, or a byte window of either, to BASS as a decoding stream.
 * UserStreamCreate picks the function table, opens the source, checks the window and hands the
 * record to BASS as the user pointer. From then on BASS calls the stream procedures, which reach
 * the source through the table and shift positions by the window's base. The record lives until
 * BASS calls streamClose.
 */
#include "sound/bassio/user_stream.h"

#include "app/log/sdlog.h"
#include "app/text/codepage.h"
#include "sound/bassio/device_file.h"
#include "sound/bassio/http_file.h"
#include "sound/bassio/url_path.h"

#include <minizip/ioapi.h>

#include <memory>
#include <mutex>
#include <string>

namespace {

constexpr size_t kPathBuffer = 4096;

// The stream's view of its source; every procedure runs under the mutex, since the library
// calls them from its own threads and the close may come while a read is due.
struct sUserStream {
  voidpf source = nullptr;
  zlib_filefunc64_def table{};
  uint64_t base = 0;
  uint64_t length = 0;
  uint64_t sourceSize = 0;
  bool isUrl = false;
  std::mutex mutex;
};

void closeSource(sUserStream& record)
{
  // Clearing the pointer below makes a second call do nothing, and it is also how read and seek
  // learn that the source is gone.
  if (!record.source) return;
  record.table.zclose_file(record.table.opaque, record.source);
  record.source = nullptr;
}

void CALLBACK streamClose(void* user)
{
  auto* record = static_cast<sUserStream*>(user);
  {
    // The inner block releases the lock before the delete: the mutex is part of the record and
    // must not be destroyed while held.
    std::lock_guard lock(record->mutex);
    closeSource(*record);
  }
  delete record;
}

QWORD CALLBACK streamLength(void* user)
{
  auto* record = static_cast<sUserStream*>(user);
  std::lock_guard lock(record->mutex);
  return record->length;
}

DWORD CALLBACK streamRead(void* buffer, DWORD length, void* user)
{
  constexpr DWORD kEnd = static_cast<DWORD>(-1);
  auto* record = static_cast<sUserStream*>(user);
  std::lock_guard lock(record->mutex);
  if (!record->source) return kEnd;
  // The position is asked of the source on each read, so a seek has no counter of its own to keep
  // in step.
  const ZPOS64_T at = record->table.ztell64_file(record->table.opaque, record->source);
  // The first test keeps the unsigned subtraction in the second from wrapping round.
  if (at < record->base || at - record->base >= record->length) return kEnd;
  // With base 1000, length 300 and the source at 1250, 50 bytes are left, so a request for 100 is
  // cut to 50.
  const uint64_t left = record->length - (at - record->base);
  const auto wanted = static_cast<uLong>(left < length ? left : length);
  const uLong got = record->table.zread_file(record->table.opaque, record->source, buffer, wanted);
  // The library reads a 0 as "no data yet"; a source that gives nothing has ended or failed.
  if (got == static_cast<uLong>(-1) || got == 0) return kEnd;
  return static_cast<DWORD>(got);
}

BOOL CALLBACK streamSeek(QWORD offset, void* user)
{
  auto* record = static_cast<sUserStream*>(user);
  std::lock_guard lock(record->mutex);
  if (!record->source) return FALSE;
  // BASS counts from the start of the window: offset 20 with base 1000 goes to byte 1020 of the
  // source.
  return record->table.zseek64_file(record->table.opaque, record->source, record->base + offset,
                                    ZLIB_FILEFUNC_SEEK_SET) == 0;
}

const BASS_FILEPROCS kProcs = {streamClose, streamLength, streamRead, streamSeek};

// The size of the whole source, 0 when it cannot be told; the position is kept.
uint64_t sourceSize(sUserStream& record)
{
  zlib_filefunc64_def& table = record.table;
  const ZPOS64_T at = table.ztell64_file(table.opaque, record.source);
  if (table.zseek64_file(table.opaque, record.source, 0, ZLIB_FILEFUNC_SEEK_END) != 0) {
    table.zseek64_file(table.opaque, record.source, at, ZLIB_FILEFUNC_SEEK_SET);
    return 0;
  }
  const ZPOS64_T size = table.ztell64_file(table.opaque, record.source);
  table.zseek64_file(table.opaque, record.source, at, ZLIB_FILEFUNC_SEEK_SET);
  return size;
}

}  // namespace

HSTREAM UserStreamCreate(const wchar_t* path, uint64_t offset, uint64_t length)
{
  auto record = std::make_unique<sUserStream>();
  const std::string path1251 = cu_unicode_to_cp1251(path ? path : L"");
  if (path1251.empty() || path1251.size() >= kPathBuffer) return 0;

  record->isUrl = IsUrlPath(path1251.c_str());
  if (record->isUrl) fill_http_filefunc64(&record->table);
  else fill_device_filefunc64(&record->table);
  record->source = record->table.zopen64_file(record->table.opaque, path1251.c_str(),
                                              ZLIB_FILEFUNC_MODE_READ | ZLIB_FILEFUNC_MODE_EXISTING);
  if (!record->source) return 0;

  record->sourceSize = sourceSize(*record);
  record->base = offset;
  record->length = length ? length : record->sourceSize;
  // The order matters: once the length is known not to exceed the size, the subtraction cannot
  // wrap, and no sum of offset and length can overflow. For a size of 1000 and a length of 300,
  // offset 700 passes and 701 is refused. The final seek leaves the source at the start of the
  // window.
  if (record->length == 0 || record->length > record->sourceSize ||
      offset > record->sourceSize - record->length ||
      record->table.zseek64_file(record->table.opaque, record->source, offset, ZLIB_FILEFUNC_SEEK_SET) != 0) {
    // The record has no destructor that closes the source, so each failure after the opening must
    // close it by hand; the unique_ptr frees only the memory.
    closeSource(*record);
    return 0;
  }

  DWORD flags = BASS_UNICODE | BASS_STREAM_DECODE;
  if (record->isUrl) flags |= BASS_ASYNCFILE;
  const HSTREAM stream = BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, flags, &kProcs, record.get());
  if (!stream) {
    // The library calls the close procedure only for streams it made.
    closeSource(*record);
    return 0;
  }
  // BASS holds the record now and streamClose deletes it; keeping ownership here would free it
  // under a live stream.
  record.release();
  return stream;
}
