// Library-wide state of the audio library: the per-thread error code, the initialisation flags
// and the configuration values the program sets.
#pragma once

#include "platform/bass/bass.h"

// Records `code` as the calling thread's last error; returns `result` so callers can
// `return bass_fail(BASS_ERROR_HANDLE, FALSE);`.
template <typename T>
T bass_fail(int code, T result);

// Records success for the calling thread and returns `result`.
template <typename T>
T bass_ok(T result);

// Sets the calling thread's error code.
void bass_set_error(int code);

// The calling thread's error code.
int bass_error();

// Whether BASS_Init has succeeded and BASS_Free not yet been called.
bool bass_initialised();
void bass_set_initialised(bool on);

// Whether BASS_RecordInit has succeeded and BASS_RecordFree not yet been called.
bool bass_record_initialised();
void bass_set_record_initialised(bool on);

// Stores a configuration value; false for an option the library does not know.
bool bass_config_set(DWORD option, DWORD value);

// Whether the library knows a numeric option.
bool bass_config_known(DWORD option);

// A stored configuration value, or `fallback` when never set.
DWORD bass_config_get(DWORD option, DWORD fallback);

// Whether a pointer option is one the library accepts.
bool bass_config_ptr_known(DWORD option);

template <typename T>
T bass_fail(int code, T result) {
  bass_set_error(code);
  return result;
}

template <typename T>
T bass_ok(T result) {
  bass_set_error(BASS_OK);
  return result;
}
