// The box model over the download cache: reads block until the pieces arrive (up to 30 s each)
// and fail on a key break or an aborted transfer, as FileCache::readWait does. The box classes
// are the model's own, named here as well.
#pragma once

#include "streaming/bassfc/isobmff.h"

struct FileCache;

namespace isobmff_fc {

using isobmff::Box;
using isobmff::BoxCTTS;
using isobmff::BoxFREE;
using isobmff::BoxFTYP;
using isobmff::BoxHDLR;
using isobmff::BoxMDHD;
using isobmff::BoxMVHD;
using isobmff::BoxSIDX;
using isobmff::BoxSimpleList;
using isobmff::BoxSTCO;
using isobmff::BoxSTSC;
using isobmff::BoxSTSD;
using isobmff::BoxSTSS;
using isobmff::BoxSTSZ;
using isobmff::BoxSTTS;
using isobmff::BoxSTYP;
using isobmff::BoxTKHD;
using isobmff::BoxTREX;
using isobmff::BoxTRUN;
using isobmff::ByteSource;
using isobmff::createBox;
using isobmff::findAll;
using isobmff::findFirst;
using isobmff::findFirstOf;
using isobmff::FullBox;
using isobmff::FullBufBox;
using isobmff::Mp4Root;
using isobmff::readBoxHeader;
using isobmff::UnknownBox;
using isobmff::UnknownBoxRef;

// The cache's reader position is the source's position; the cache is borrowed.
class FileCacheSource : public isobmff::ByteSource {
public:
  explicit FileCacheSource(FileCache& cache) : m_cache(cache) {}
  bool read(void* buffer, uint32_t count) override;
  uint64_t tell() override;
  bool seek(uint64_t position) override;
  uint64_t length() override;

  FileCache& cache() { return m_cache; }

private:
  FileCache& m_cache;
};

}  // namespace isobmff_fc
