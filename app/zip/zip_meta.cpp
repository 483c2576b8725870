#include "app/zip/zip_meta.h"

#include "app/zip/zip_access.h"

#include <ctime>

namespace {

// The 1601-to-1970 offset in 100-ns units.
constexpr uint64_t kTicksPerSecond = 10000000ull;

// Hosts of the version-made-by field whose archivers keep DOS attribute bits (MS-DOS FAT,
// Macintosh, NTFS and VFAT in Info-ZIP's numbering).
bool isDosLikeHost(uint32_t host)
{
  return host == 0 || host == 7 || host == 11 || host == 14;
}

uint32_t readLe32(const uint8_t* p)
{
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t readLe16(const uint8_t* p)
{
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void readUtBlock(const uint8_t* data, size_t length, ZipTimes& times)
{
  if (length < 1) return;
  const uint8_t flags = data[0];
  size_t pos = 1;
  // The times follow in flag order; a block may announce more than it holds (the central
  // directory's copy keeps only the last-write time), so each is read only when present.
  auto next = [&](uint64_t& target) {
    if (pos + 4 > length) return;
    target = zip_unix_to_file_time(static_cast<int32_t>(readLe32(data + pos)));
    pos += 4;
  };
  if (flags & 1) next(times.lastWrite);
  if (flags & 2) next(times.lastAccess);
  if (flags & 4) next(times.creation);
}

}  // namespace

uint32_t zip_entry_attributes(uint32_t versionMadeBy, uint32_t externalAttributes, bool nameIsFolder)
{
  uint32_t attributes = 0;
  if (isDosLikeHost((versionMadeBy >> 8) & 0xFF)) {
    attributes = externalAttributes & (ZIP_ATTR_READONLY | ZIP_ATTR_HIDDEN | ZIP_ATTR_SYSTEM |
                                       ZIP_ATTR_FOLDER | ZIP_ATTR_ARCHIVE);
  } else {
    attributes = ZIP_ATTR_ARCHIVE;
    if (externalAttributes & 0x40000000u) attributes |= ZIP_ATTR_FOLDER;
    // The owner's write bit of the Unix mode.
    if ((externalAttributes & 0x00800000u) == 0) attributes |= ZIP_ATTR_READONLY;
  }
  if (nameIsFolder) attributes |= ZIP_ATTR_FOLDER;
  return attributes;
}

uint64_t zip_dos_to_file_time(uint32_t dosDateTime)
{
  std::tm parts{};
  parts.tm_year = static_cast<int>((dosDateTime >> 25) & 0x7F) + 80;
  parts.tm_mon = static_cast<int>((dosDateTime >> 21) & 0x0F) - 1;
  parts.tm_mday = static_cast<int>((dosDateTime >> 16) & 0x1F);
  parts.tm_hour = static_cast<int>((dosDateTime >> 11) & 0x1F);
  parts.tm_min = static_cast<int>((dosDateTime >> 5) & 0x3F);
  parts.tm_sec = static_cast<int>(dosDateTime & 0x1F) * 2;
  parts.tm_isdst = -1;
  const std::time_t utc = std::mktime(&parts);
  const int64_t seconds = static_cast<int64_t>(utc);
  return static_cast<uint64_t>(seconds) * kTicksPerSecond + ZIP_UNIX_EPOCH_FILE_TIME;
}

uint64_t zip_unix_to_file_time(int32_t unixTime)
{
  return static_cast<uint64_t>(static_cast<int64_t>(unixTime) * static_cast<int64_t>(kTicksPerSecond) +
                               static_cast<int64_t>(ZIP_UNIX_EPOCH_FILE_TIME));
}

void zip_apply_ut_field(const uint8_t* field, size_t size, ZipTimes& times)
{
  if (field == nullptr || size <= 4) return;
  // A block's four-byte header must end before the field does.
  for (size_t pos = 0; pos + 4 < size;) {
    const bool ut = field[pos] == 'U' && field[pos + 1] == 'T';
    const size_t length = readLe16(field + pos + 2);
    const size_t available = size - (pos + 4);
    if (ut) readUtBlock(field + pos + 4, length < available ? length : available, times);
    pos += length + 4;
  }
}
