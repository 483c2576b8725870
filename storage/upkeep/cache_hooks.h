// Upward calls of the storage upkeep and the talking-book reader to the download cache, which
// lives in the streaming subsystem and installs these at start-up. Empty members: the cache
// holds no bytes of any URL, keeps none of its files open, and its file operations fail as
// file errors.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <cstdint>
#include <functional>
#include <string>

struct DownloadCacheHooks {
  // The bytes of the URL present in the cache for a resource of `size` bytes
  // (FileCacheGetUrlBytesLoaded); 0 when the cache has no description of it.
  std::function<uint32_t(const std::string& url, uint32_t size)> getUrlBytesLoaded{};
  // Whether a download holds the cache key (32 hex digits) and so keeps its ".cache" and
  // ".cache.info" files open for writing.
  std::function<bool(const std::string& key)> isKeyInUse{};
  // Creates the Windows-1251 device path and extends it to `size` bytes (CreateFileOfSize).
  std::function<bool(const std::string& path, uint64_t size)> createFileOfSize{};
  // Copies a URL's cache file to a target device path (FileCacheCopyToFile).
  std::function<bool(const std::string& cacheFile, const std::string& target)> copyToFile{};
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<DownloadCacheHooks>& download_cache_hooks();

// The installed getUrlBytesLoaded's answer; 0 when none is installed.
uint32_t download_cache_bytes_loaded(const std::string& url, uint32_t size);

// The installed isKeyInUse's answer; false when none is installed.
bool download_cache_key_in_use(const std::string& key);

// The installed createFileOfSize's answer; false (errno ENOSYS) when none is installed.
bool download_cache_create_file_of_size(const std::string& path, uint64_t size);

// The installed copyToFile's answer; false (errno ENOSYS) when none is installed.
bool download_cache_copy_to_file(const std::string& cacheFile, const std::string& target);
