// Plays an audio file or URL as a spoken message: straight through BASS with a tempo stream at
// the narrator's rate, with the speed keys taken from speech while it plays.
#pragma once

#include "app/hooks/cHookSlot.h"
#include "platform/wince/wintypes.h"

#include <functional>

// The narrator rate index (0..15) while a message file plays; stored back into "rate_aloud".
extern int g_rate_aloud;

// How a URL becomes a decoding BASS stream: the web client installs it at start-up. Without
// it a URL cannot be played.
struct MessageUrlHooks {
  // A stream over the download reader for `url` with the BASS flags; 0 on failure.
  std::function<DWORD(const char* url, DWORD flags)> openUrlStream;
};

// The slot of the URL opener.
cHookSlot<MessageUrlHooks>& message_url_hooks();

// 1 at once when breakable and a key or player event is already waiting (it stays waiting);
// otherwise the result of PlayMessageFile.
int SayMessageFileOrUrl(const char* path, bool breakable);

// Plays a Windows-1251 path or an http(s) URL to its end or, when breakable, until a key or a
// player event; 1 after playing, 0 when no stream could be made.
int PlayMessageFile(const char* path, bool breakable);

// The BASS tempo change in per cent for g_rate_aloud: (factor - 1) x 100.
float GetRateAloudTempo();

// The tempo factor of a rate index on the file scale (index 4 is normal speed); clamped.
double message_rate_factor(int index);
