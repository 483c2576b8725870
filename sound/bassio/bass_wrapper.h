// The program's door to the audio library: start-up with its add-ons, and the decoding streams
// that playback uses (local files, WMA files and URLs), each wrapped in a tempo stream so that
// the playback rate can change. The creator owns the stream and frees the tempo stream.
#pragma once

#include "platform/bass/bass.h"
#include "sound/bassio/bass_net_hooks.h"

#include <cstdint>

// Markers that stream creation returns in place of a stream, and that callers keep in their
// stream members: never pass them to the library.
constexpr HSTREAM BASS_HANDLE_USER_CANCELLED = static_cast<HSTREAM>(-2);       // key broke the wait
constexpr HSTREAM BASS_HANDLE_USER_CANCELLED_WIFI = static_cast<HSTREAM>(-3);  // Wi-Fi cancelled

// Whether a stored handle is a live stream rather than 0 or a marker.
inline bool bass_is_stream(DWORD handle)
{
  return handle != 0 && handle != BASS_HANDLE_USER_CANCELLED && handle != BASS_HANDLE_USER_CANCELLED_WIFI;
}

// Start-up: checks the library versions, initialises output and loads the add-ons; 1 on
// success, 0 on failure (start-up goes on either way).
int WRP_BASS_Init();

// Shutdown: frees the add-ons that start-up loaded.
void WRP_BASS_FreePlugins();

// A tempo stream over the file or URL at the Windows-1251 `path`, or 0. URLs go through the
// download cache without bringing up Wi-Fi.
HSTREAM WRP_BASS_StreamCreateA(const char* path);

// The playback object's stream of the UTF-16 `path`: a tempo stream, 0 on failure,
// BASS_HANDLE_USER_CANCELLED or BASS_HANDLE_USER_CANCELLED_WIFI. For URLs Wi-Fi is brought up
// first; breakByConditions lets keys break the cache's wait; statusOut (may be null) receives
// the HTTP status; knownSize is the resource size when known (0 or -1 unknown); fileCacheOut
// (may be null) receives the download cache.
HSTREAM WRP_BASS_StreamCreate3(const wchar_t* path, int breakByConditions, long* statusOut,
                               int64_t knownSize, FileCache** fileCacheOut);

// Pushes `name` on the Wi-Fi connector's context stack; returns `value` unchanged.
int WiFiContextPush(int value, const char* name);

// Pops the top name of the Wi-Fi connector's context stack.
void WiFiContextPop();

// Lets a download cache's wait sound go (no effect for a null cache).
void FileCacheReleaseWaitSound(FileCache* cache);
