// Reading a stream: its units (sectors, or mini sectors inside the root entry's stream) are
// followed along its chain; the file is placed for every read, since streams take turns.
#include "txtextract/doc/cfb.h"

#include <algorithm>

namespace {

uint32_t nextUnit(cfb_stream& stream, uint32_t unit)
{
  return stream.inMiniStream ? cfb_next_mini_sector(*stream.file, unit) : cfb_next_sector(*stream.file, unit);
}

bool chainEnded(const cfb_stream& stream)
{
  const cfb_file& file = *stream.file;
  return stream.unit >= (stream.inMiniStream ? file.miniSectorCount : file.sectorCount);
}

bool readUnit(cfb_stream& stream, unsigned char* buffer, size_t count)
{
  cfb_file& file = *stream.file;
  if (!stream.inMiniStream) {
    const uint64_t offset = (uint64_t(stream.unit) + 1) * file.sectorSize + stream.offsetInUnit;
    return file.file.readAt(offset, buffer, count);
  }
  cfb_seek(file.root, int64_t(uint64_t(stream.unit) * file.miniSectorSize + stream.offsetInUnit), 0);
  return cfb_read(file.root, buffer, count) == count;
}

}  // namespace

void cfb_seek(cfb_stream& stream, int64_t offset, int origin)
{
  int64_t target = offset;
  if (origin == 1) target = int64_t(stream.position) + offset;
  if (origin == 2) target = int64_t(stream.size) - offset;
  if (target < 0) target = 0;
  const uint64_t targetIndex = uint64_t(target) >> stream.unitShift;
  // Onward from where the stream stands when it can, so that reading a table entry by entry
  // does not walk the chain from its start every time.
  if (targetIndex < stream.unitIndex || stream.unit == CFB_END_OF_CHAIN || chainEnded(stream)) {
    stream.unit = stream.startSector;
    stream.unitIndex = 0;
  }
  while (stream.unitIndex < targetIndex && !chainEnded(stream)) {
    stream.unit = nextUnit(stream, stream.unit);
    ++stream.unitIndex;
  }
  stream.position = uint64_t(target);
  stream.offsetInUnit = static_cast<uint32_t>(uint64_t(target) & (stream.unitSize - 1));
}

size_t cfb_read(cfb_stream& stream, void* buffer, size_t count)
{
  unsigned char* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  const bool limited = stream.size < CFB_UNLIMITED_SIZE;
  while (done < count && !chainEnded(stream) && stream.unitIndex == (stream.position >> stream.unitShift)) {
    if (limited && stream.position >= stream.size) break;
    size_t take = std::min<size_t>(stream.unitSize - stream.offsetInUnit, count - done);
    if (limited) take = static_cast<size_t>(std::min<uint64_t>(take, stream.size - stream.position));
    if (!readUnit(stream, out + done, take)) break;
    done += take;
    stream.position += take;
    stream.offsetInUnit += static_cast<uint32_t>(take);
    if (stream.offsetInUnit == stream.unitSize) {
      stream.unit = nextUnit(stream, stream.unit);
      ++stream.unitIndex;
      stream.offsetInUnit = 0;
    }
  }
  return done;
}

uint64_t cfb_tell(const cfb_stream& stream) { return stream.position; }
