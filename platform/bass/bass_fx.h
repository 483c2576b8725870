// The tempo add-on: a stream that plays a decoding channel faster or slower at the same pitch.
// Its position and length are those of its source.
#pragma once

#include "platform/bass/bass.h"

constexpr DWORD BASS_FX_FREESOURCE = 0x10000; // freeing the tempo stream frees its source

// Tempo change in per cent (-95 .. +5000; 0 plays the source unchanged).
constexpr DWORD BASS_ATTRIB_TEMPO = 0x10000;
constexpr DWORD BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER = 0x10010;
constexpr DWORD BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO = 0x10012;

// Add-on version, 0x0204xxxx for 2.4.
DWORD BASS_FX_GetVersion();

// A tempo stream over a decoding channel; with BASS_STREAM_DECODE it is itself a decoding
// channel, otherwise it is played.
HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags);
