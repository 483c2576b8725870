// The AAC add-on's entry points. Formats are recognised from the data, so its user-file stream
// is the library's own.
#pragma once

#include "platform/bass/bass.h"

// Pre-scanning of AAC data; kept, the decoder never pre-scans.
constexpr DWORD BASS_CONFIG_AAC_PRESCAN = 0x10702;

typedef void CALLBACK DOWNLOADPROC(const void* buffer, DWORD length, void* user);

// As BASS_StreamCreateFileUser.
HSTREAM BASS_AAC_StreamCreateFileUser(DWORD system, DWORD flags, const BASS_FILEPROCS* procs,
                                      void* user);

// Streams from URLs are not built here: always 0 with BASS_ERROR_NOTAVAIL.
HSTREAM BASS_AAC_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc,
                                 void* user);
