/*
 * Each wrapper tests and calls its hook through one local copy, so an install between the two
 * steps cannot empty the function about to be called. Without a hook, the queries answer as an
 * empty cache would and the file operations fail through errno.
 */
#include "storage/upkeep/cache_hooks.h"

#include <cerrno>

cHookSlot<DownloadCacheHooks>& download_cache_hooks()
{
  // Constructed on first use, so the slot exists whenever the first install or query comes.
  static cHookSlot<DownloadCacheHooks> slot;
  return slot;
}

uint32_t download_cache_bytes_loaded(const std::string& url, uint32_t size)
{
  const DownloadCacheHooks hooks = download_cache_hooks().get();
  return hooks.getUrlBytesLoaded ? hooks.getUrlBytesLoaded(url, size) : 0;
}

bool download_cache_key_in_use(const std::string& key)
{
  const DownloadCacheHooks hooks = download_cache_hooks().get();
  return hooks.isKeyInUse && hooks.isKeyInUse(key);
}

bool download_cache_create_file_of_size(const std::string& path, uint64_t size)
{
  const DownloadCacheHooks hooks = download_cache_hooks().get();
  if (!hooks.createFileOfSize) {
    errno = ENOSYS;
    return false;
  }
  return hooks.createFileOfSize(path, size);
}

bool download_cache_copy_to_file(const std::string& cacheFile, const std::string& target)
{
  const DownloadCacheHooks hooks = download_cache_hooks().get();
  if (!hooks.copyToFile) {
    errno = ENOSYS;
    return false;
  }
  return hooks.copyToFile(cacheFile, target);
}
