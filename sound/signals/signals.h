// Short signal sounds (error, click, next, previous, play, stop, jump repeat and cancel) played
// from memory through BASS at the user's relative signal volume, and the key-click thread that
// plays a very short click through its own wave-output ring whenever the keyboard asks.
#pragma once

#include "platform/wince/wintypes.h"

#include <atomic>
#include <cstdint>

// Signal numbers; 2 is asked for by the abbreviated announcements but has no sound.
enum eSignal {
  eSignalClick = 1,
  eSignalLowBattery = 2,
  eSignalNext = 3,
  eSignalError = 4,
  eSignalPlay = 5,
  eSignalPrevious = 6,
  eSignalJumpRepeat = 7,
  eSignalStop = 8,
  eSignalJumpCancel = 11,
};

// Plays one signal; flags are BASS stream flags (0 waits for the end, BASS_STREAM_AUTOFREE
// returns once it sounds); a signalled breakEvent cuts a waited sound off. Returns 1 when it
// played, 0 for an unknown signal or a failure.
int PlaySignal(int signal, DWORD flags, HANDLE breakEvent);

// PlaySignal(signal, 0, 0): plays the signal to its end.
int BeepSignal(int signal);

// Plays a WAV image of `words` 16-bit words with a linear gain on its data; results as PlaySignal.
int beep_bass_play(const std::uint16_t* wav, DWORD words, DWORD flags, HANDLE breakEvent, double gain);

// 1 when key clicks sound: the program-wide copy of "kb_clicks" (default 1), kept current by
// start-up, the settings menu and the settings import.
extern std::atomic<int> g_key_clicks_on;

// Body of the key-click thread (a POSIX thread procedure); ClickThreadStart runs it.
void* ClickThreadProc(void* unused = nullptr);

// Starts the key-click thread once and returns when it waits for requests; false when the
// thread could not be created.
bool ClickThreadStart();

// Asks the click thread for one click (the keyboard layer's request hook).
void ClickRequest();

// How many click requests the thread has taken, sounded or not (requests made while one
// waits count once).
unsigned ClickRequestsHandled();

// Ends the click thread and joins it; for shutdown.
void ClickThreadStop();
