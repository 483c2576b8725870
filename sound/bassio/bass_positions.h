// Positions and durations of audio channels in the program's milliseconds, converted from and
// to the library's bytes, and starting a channel with the codec's volume made current.
#pragma once

#include "platform/bass/bass.h"

// Moves the channel to `ms`; the library's success value (a failure is logged).
BOOL Bass_ChannelSetPositionMS(DWORD channel, int ms);

// The channel's position in ms; -1 when the library cannot tell it.
int Bass_ChannelGetPositionMS(DWORD channel);

// Plays the channel from where it stands after sending the volume registers to the codec;
// 0 without doing anything for 0 and the cancel markers.
BOOL Bass_ChannelStart(DWORD channel);

// floor(seconds x 1000) of a stream `seconds` long; writes its bitrate in kbit/s, rounded, from
// the file size (0 when the size or the length is unknown).
unsigned Bass_ChannelDurationMs(DWORD channel, int* bitrateOut, double seconds);

// The channel's whole length in seconds; 0 when unknown.
double Bass_ChannelLengthSeconds(DWORD channel);
