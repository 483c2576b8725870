// Installs the download cache where lower subsystems wait for it: the stream creation, the
// complete test and the wait-sound release of the sound wrapper, and the cache operations of
// the storage upkeep and the book readers.
#pragma once

void streamingInstallServices();
