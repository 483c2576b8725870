// Upward calls of the stream creation to the Wi-Fi connector and the download cache, which live
// in higher subsystems and install these at start-up. Empty members: the connection is taken as
// up, no URL is cached, and URLs are read by byte ranges straight from the server (or through
// the proxy the user confirmed at start).
#pragma once

#include "app/hooks/cHookSlot.h"
#include "platform/bass/bass.h"

#include <cstdint>
#include <functional>
#include <string>

// The streaming subsystem's download cache; only passed through here.
struct FileCache;

struct BassNetHooks {
  // Wi-Fi: pushes a named user on the connector's context stack, and pops the top one.
  std::function<void(const char* name)> wifiContextPush;
  std::function<void()> wifiContextPop;
  // Wi-Fi: connects for the pushed user, saying the outcome when verbose and a cancel when
  // announceCancel; 0 connected, 3 or 4 cancelled by the user, else failed.
  std::function<int(int allowedBreaks, bool verbose, bool announceCancel)> wifiConnect;
  // Wi-Fi: switches the module off under the worker's lock (after an update check, before the
  // Bluetooth module is reflashed).
  std::function<void()> wifiPowerOff;
  // Download cache: whether the cache holds the whole resource of the UTF-8 URL.
  std::function<bool(const char* url)> fileCacheIsUrlComplete;
  // Download cache: a decoding stream over a new cache of the UTF-8 URL (BASS_StreamCreateFileCache3):
  // the stream, 0 on failure, or BASS_HANDLE_USER_CANCELLED when the user broke off the wait.
  std::function<HSTREAM(const char* url, DWORD flags, int breakByConditions, long* statusOut,
                        int64_t knownSize, FileCache** cacheOut)>
      streamCreateFileCache;
  // Download cache: clears its cancelled flag and stops the wait sound it started, once.
  std::function<void(FileCache* cache)> releaseWaitSound;
  // The web proxy as host:port; empty for a direct connection.
  std::function<std::string()> proxy;
};

// The slot of the hooks: install() at start-up, get() for a copy.
cHookSlot<BassNetHooks>& bass_net_hooks();

// Switches the Wi-Fi module off through the hook, logging the Wi-Fi worker's lock around it as
// the module's disconnect does; with no hook only the lines are logged.
void wifiDisconnect();
