// Names of the audio library's error codes, for log lines that must say what failed.
#pragma once

// The name of a BASS error code ("BASS_ERROR_FILEOPEN"); "BASS_ERROR UNDOCUMENTED" for a code
// the library does not document.
const char* Bass_ErrorCodeName(int code);

// Logs "<where>: <call> failed (code N 'NAME')" with the library's last error code.
void Bass_LogFailure(const char* where, const char* call);
