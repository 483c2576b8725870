// Loads the decoding libraries ahead of the first stream, for a caller that knows a moment
// when nothing waits for them; the first stream then opens without that cost. Without such a
// call they are loaded by the first stream, as before.
#pragma once

// Loads them unless they are loaded; true when they are there. Safe on any thread: a stream
// opened meanwhile waits for the one load.
bool bass_decoders_preload();
