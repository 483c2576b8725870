#include "streaming/DownloadAndPlay/isobmff_adts.h"

#include "streaming/DownloadAndPlay/DownloadAndPlay.h"

bool cIsobmffAdsSource::read(void* buffer, uint32_t count)
{
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  // The player hands a request over in parts only at the end of a finished download.
  while (done < count) {
    const DWORD got = m_source.read(out + done, count - done);
    if (got == 0 || got > count - done) return false;
    done += got;
    m_position += got;
  }
  return true;
}

bool cIsobmffAdsSource::seek(uint64_t position)
{
  if (!m_source.seek(position)) return false;
  m_position = position;
  return true;
}
