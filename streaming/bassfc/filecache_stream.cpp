// The BASS side of the download cache: the user-file procedures and the stream creation.
#include "streaming/bassfc/FileCache.h"

#include "app/log/sdlog.h"

#include <cstdio>
#include <exception>

namespace {

uint32_t objectWord(const void* object)
{
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(object));
}

const BASS_FILEPROCS kProcs = {&FileCacheCloseProc, &FileCacheLengthProc, &FileCacheReadProc, &FileCacheSeekProc};

}  // namespace

void CALLBACK FileCacheCloseProc(void* user)
{
  auto* cache = static_cast<FileCache*>(user);
  if (cache == nullptr) return;
  sdlog_message("FileCacheCloseProc: close FC object 0x%8.8x", objectWord(cache));
  cache->close();
  sdlog_message("FileCacheCloseProc: delete FC object 0x%8.8x", objectWord(cache));
  delete cache;
}

QWORD CALLBACK FileCacheLengthProc(void* user)
{
  const auto* cache = static_cast<const FileCache*>(user);
  return cache ? cache->fileSize() : 0;
}

DWORD CALLBACK FileCacheReadProc(void* buffer, DWORD length, void* user)
{
  auto* cache = static_cast<FileCache*>(user);
  // An unbuffered stream takes 0 bytes as "not yet": the end of the file has to be told.
  if (cache == nullptr || cache->filePos() >= cache->fileSize()) return static_cast<DWORD>(-1);
  return buffer ? cache->read(buffer, length) : 0;
}

BOOL CALLBACK FileCacheSeekProc(QWORD offset, void* user)
{
  auto* cache = static_cast<FileCache*>(user);
  if (cache == nullptr || offset > cache->fileSize()) return FALSE;
  return cache->setFilePos(static_cast<uint32_t>(offset)) ? TRUE : FALSE;
}

HSTREAM BASS_StreamCreateFileCache3(const char* url, DWORD /*flags*/, DWORD /*reserved*/, int breakKind,
                                    long* statusOut, int64_t sizeHint, FileCache** cacheOut)
{
  if (cacheOut) *cacheOut = nullptr;
  sdlog_message("%s+", "BASS_StreamCreateFileCache3");
  if (url == nullptr) return 0;
  FileCache* cache = nullptr;
  try {
    cache = new FileCache(url, breakKind);
    sdlog_message("BASS_StreamCreateFileCache3: create FC object 0x%8.8x", objectWord(cache));
    const bool opened = cache->open(url, breakKind != 0, breakKind, sizeHint, false);
    if (statusOut) *statusOut = cache->headHttpCode();
    if (!opened) {
      // Taken before the delete, whose close aborts the running range itself.
      const bool broken = cache->isAborted() || cache->userBroke();
      sdlog_error("BASS_StreamCreateFileCache3(3): delete FC object 0x%8.8x", objectWord(cache));
      delete cache;
      return broken ? FC_STREAM_ABORTED : 0;
    }
    // The video service's MP4 audio is repacked to ADTS.
    const HSTREAM stream = FileCacheIsMp4Url(url)
                               ? BASS_StreamCreateFileCacheMp4(cache, BASS_STREAM_DECODE)
                               : BASS_StreamCreateFileUser(STREAMFILE_NOBUFFER, BASS_STREAM_DECODE, &kProcs, cache);
    if (stream == 0) {
      // BASS took no ownership: the cache would be left without an owner.
      sdlog_error("BASS_StreamCreateFileCache3: no stream (error %d), delete FC object 0x%8.8x", BASS_ErrorGetCode(),
                  objectWord(cache));
      delete cache;
      return 0;
    }
    if (cacheOut) *cacheOut = cache;
    return stream;
  } catch (const std::exception& error) {
    sdlog_error("BASS_StreamCreateFileCache3std::exception %s", error.what());
    if (cache != nullptr) {
      sdlog_message("BASS_StreamCreateFileCache3(4): delete FC object 0x%8.8x", objectWord(cache));
      delete cache;
    }
    std::printf("%s\n", error.what());
    return 0;
  }
}
