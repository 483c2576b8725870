// The ADTS stream over the download cache: BASS owns the reader and its cache once the stream
// exists; until then they are this file's to release.
#include "streaming/bassfc/FileCache.h"
#include "streaming/bassfc/Mp4AdtsReader.h"
#include "streaming/bassfc/isobmff_fc.h"

#include "app/log/sdlog.h"
#include "internet/webclient/service_addresses.h"
#include "platform/bass/bass_aac.h"

#include <cstring>
#include <memory>

namespace {

struct sMp4AdtsCacheStream {
  explicit sMp4AdtsCacheStream(FileCache* owned) : cache(owned), source(*owned) {}
  // Destroyed in reverse: the tree before the source before the cache.
  std::unique_ptr<FileCache> cache;
  isobmff_fc::FileCacheSource source;
  Mp4AdtsReader reader;
};

sMp4AdtsCacheStream* streamOf(void* user)
{
  return static_cast<sMp4AdtsCacheStream*>(user);
}

}  // namespace

void CALLBACK Mp4AdtsCloseProc(void* user)
{
  sdlog_message("Mp4AdtsCloseProc: close reader %p", user);
  delete streamOf(user);
}

QWORD CALLBACK Mp4AdtsLengthProc(void* user)
{
  return user ? streamOf(user)->reader.lengthEstimate() : 0;
}

DWORD CALLBACK Mp4AdtsReadProc(void* buffer, DWORD length, void* user)
{
  if (!user) return static_cast<DWORD>(-1);
  return static_cast<DWORD>(streamOf(user)->reader.read(buffer, length));
}

BOOL CALLBACK Mp4AdtsSeekProc(QWORD offset, void* user)
{
  return user && streamOf(user)->reader.seek(offset) ? TRUE : FALSE;
}

bool FileCacheIsMp4Url(const char* url)
{
  if (!url) return false;
  std::string host = serviceHost(eServiceVideoSite);
  return !host.empty() && strstr(url, host.c_str()) != nullptr;
}

HSTREAM BASS_StreamCreateFileCacheMp4(FileCache* cache, DWORD flags)
{
  if (!cache) return 0;
  // Pre-scanning would read every segment before the stream exists.
  BASS_SetConfig(BASS_CONFIG_AAC_PRESCAN, 0);
  auto stream = std::make_unique<sMp4AdtsCacheStream>(cache);
  HSTREAM handle = 0;
  if (stream->reader.open(&stream->source)) {
    static const BASS_FILEPROCS procs = {Mp4AdtsCloseProc, Mp4AdtsLengthProc, Mp4AdtsReadProc, Mp4AdtsSeekProc};
    handle = BASS_AAC_StreamCreateFileUser(STREAMFILE_NOBUFFER, flags, &procs, stream.get());
    if (!handle) sdlog_error("BASS_StreamCreateFileCacheMp4: BASS refused the stream, error %d", BASS_ErrorGetCode());
  } else {
    sdlog_error("BASS_StreamCreateFileCacheMp4: %s is no fragmented MP4 audio", cache->cachePath().c_str());
  }
  if (!handle) {
    // The caller still owns the cache when no stream was made; the reader goes here.
    stream->cache.release();
    return 0;
  }
  stream.release();
  return handle;
}
