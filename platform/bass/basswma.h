// The WMA add-on's entry point; the format is recognised from the data like every other.
#pragma once

#include "platform/bass/bass.h"

// As BASS_StreamCreateFile.
HSTREAM BASS_WMA_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length,
                                  DWORD flags);
