/*
 * Connects the file cache to two hook tables through lambdas that capture nothing and forward
 * their arguments, passing std::string values on as C strings where the cache functions take
 * those.
 */
#include "streaming/bassfc/streaming_install.h"

#include "sound/bassio/bass_net_hooks.h"
#include "storage/upkeep/cache_hooks.h"
#include "streaming/bassfc/FileCache.h"

void streamingInstallServices()
{
  // Starts from the current table, so hooks not assigned here keep their values.
  BassNetHooks net = bass_net_hooks().get();
  net.fileCacheIsUrlComplete = [](const char* url) { return FileCacheIsUrlComplete(url); };
  net.streamCreateFileCache = [](const char* url, DWORD flags, int breakByConditions, long* statusOut,
                                 int64_t knownSize, FileCache** cacheOut) {
    // The third argument is fixed at 0; callers of the hook cannot choose it.
    return BASS_StreamCreateFileCache3(url, flags, 0, breakByConditions, statusOut, knownSize, cacheOut);
  };
  net.releaseWaitSound = [](FileCache* cache) {
    if (cache != nullptr) cache->releaseWaitSound();
  };
  bass_net_hooks().install(std::move(net));

  // Built fresh, unlike the table above, so nothing set earlier is carried over.
  DownloadCacheHooks cache;
  cache.getUrlBytesLoaded = [](const std::string& url, uint32_t size) {
    return FileCacheGetUrlBytesLoaded(url.c_str(), size);
  };
  cache.isKeyInUse = [](const std::string& key) { return FileCache::isKeyInUse(key); };
  cache.createFileOfSize = [](const std::string& path, uint64_t size) {
    return CreateFileOfSize(path.c_str(), size);
  };
  cache.copyToFile = [](const std::string& source, const std::string& target) {
    return FileCacheCopyToFile(source.c_str(), target.c_str());
  };
  download_cache_hooks().install(std::move(cache));
}
