// The encoder add-on: user encoders that receive a channel's 16-bit PCM as it is played (or
// decoded, or recorded), on an encoder thread of their own.
#pragma once

#include "platform/bass/bass.h"

using HENCODE = DWORD;

constexpr DWORD BASS_ENCODE_AUTOFREE = 0x40000; // end the encoder when its channel is freed

// Receives each block of PCM; returns the bytes the encoder produced. When the encoder ends
// it is called once more with no buffer and length (DWORD)-1, and returns -1.
typedef int CALLBACK ENCODERPROC(HENCODE handle, DWORD channel, const void* buffer, DWORD length,
                                 void* user);

// Attaches a user encoder to a channel; filename must be null (no output file is written).
HENCODE BASS_Encode_StartUser(DWORD handle, const char* filename, DWORD flags, ENCODERPROC* proc,
                              void* user);

// While paused the encoder receives nothing.
BOOL BASS_Encode_SetPaused(HENCODE handle, BOOL paused);

// Ends an encoder (or every encoder of a channel): it gets what is queued, then its end call.
BOOL BASS_Encode_Stop(DWORD handle);
