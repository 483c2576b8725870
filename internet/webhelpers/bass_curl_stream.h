// An internet radio stream (or a local file) as a BASS stream: BASS reads it through user file
// procedures over a CurlReadStream, which downloads only while a read waits. The download is
// closed with the stream; the state goes with BASS's free sync.
#pragma once

#include "platform/bass/bass.h"

// A BASS stream of the URL or device path with the caller's flags (block streaming added);
// `value` is kept and not used. 0 when the source cannot be opened, or when BASS refuses the
// stream (its error code then in `error`, when given).
HSTREAM BASS_StreamCreateCURL(const char* urlOrPath, DWORD flags, const char* userAgent, void* value, int* error);

// Streams made here whose state BASS has not freed yet; for tests and logs.
int bassCurlStreamsAlive();
