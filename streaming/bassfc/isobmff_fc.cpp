#include "streaming/bassfc/isobmff_fc.h"

#include "streaming/bassfc/FileCache.h"

#include <cstdint>

namespace isobmff_fc {

bool FileCacheSource::read(void* buffer, uint32_t count)
{
  if (count == 0) return true;
  // readWait delivers at most what the file holds; a box needs every byte it announced.
  if (count > static_cast<uint32_t>(INT32_MAX)) return false;
  return m_cache.readWait(buffer, count) == static_cast<int>(count);
}

uint64_t FileCacheSource::tell()
{
  return m_cache.filePos();
}

bool FileCacheSource::seek(uint64_t position)
{
  return position <= UINT32_MAX && m_cache.setFilePos(static_cast<uint32_t>(position));
}

uint64_t FileCacheSource::length()
{
  return m_cache.fileSize();
}

}  // namespace isobmff_fc
