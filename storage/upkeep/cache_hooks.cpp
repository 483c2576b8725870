#include "storage/upkeep/cache_hooks.h"

cHookSlot<DownloadCacheHooks>& download_cache_hooks()
{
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
