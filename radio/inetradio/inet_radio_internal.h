// What the internet radio's files share among themselves.
#pragma once

class cInetRadio;

// The log is Windows-1251: the line is formatted (UTF-8 texts welcome) and converted whole.
void inetRadioLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
void inetRadioLogWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Play starts a 5 s window in which the next Play also reads the description.
void inetRadioStartDescrCountdown();
bool inetRadioDescrCountdownRunning();

// Resumes the radio's paused stream after a spoken interruption.
void inetRadioResume(cInetRadio& radio);
