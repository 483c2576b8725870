// An internet radio stream (or a local file) as a BASS stream: BASS reads it through user file
// procedures over a CurlReadStream, which downloads only while a read waits. The download is
// closed with the stream; the state goes with BASS's free sync.
#pragma once

#include "platform/bass/bass.h"

// A BASS stream of the URL or device path with the caller's flags (block streaming added);
// `value` is kept and not used. An address that answers with a playlist (a station's ".pls"
// or ".m3u") plays the first stream the playlist names. 0 with `error` (when given) set:
// BASS_ERROR_FILEOPEN when the address gives nothing to play (unreachable, refused, an HTTP
// error or an empty answer), BASS_ERROR_FILEFORM when its playlist names no stream, or BASS's
// own code when BASS refuses the data.
HSTREAM BASS_StreamCreateCURL(const char* urlOrPath, DWORD flags, const char* userAgent, void* value, int* error);

// Streams made here whose state BASS has not freed yet; for tests and logs.
int bassCurlStreamsAlive();
