// The stock spoken reports: done, error, cancelled and the like, the keyboard-lock
// announcements, play and stop by voicing scheme, and error reports with numbers. Each speaks
// in a phrase of its own with the narrator profile and returns when it has been heard or broken.
#pragma once

#include <string>

// Speaks the message (key mode 0); 1 when heard to the end, 0 when broken or failed.
int AloudMessage(const char* msgid);

// The stock messages, each said or replaced by its signal.
void AloudError();
void AloudNoExternalCard();
void AloudNoConnection();
void AloudSuccessfully();
void AloudCancelled();
void AloudDone();
void AloudLowSpace();
void AloudRecError();
// Says the card error, then logs an assertion failure as a trace of the unexpected state.
void AloudCardError();

// The keyboard-lock announcements; always spoken, never a signal.
void AloudKeyboardBlocked();
void AloudKeyboardUnlocked();

// "Will be", a pause and the message, in one phrase.
void AloudWillBe(const char* msgid);

// "Play"; with flag, by voicing scheme: the play signal (2), nothing (3) or the message.
void AloudPlay(bool flag);
// "Stop"; with flag, by voicing scheme: the stop signal (2), nothing (3) or the message.
// Returns 0.
int AloudStop(bool flag);

// "File" and the Windows-1251 file name made speakable; an empty name says nothing and
// gives 1. 0 when either phrase was broken off.
int AloudFileName(const std::string& name, int flag);

// "Internal error" and the code; a code other than 3 also logs an assertion failure.
void AloudInternalError(int code);
// "Bad book format" and the code, a one-second wait, then the detail when not 0.
void AloudBadBookFormat(int code, int detail);
// The report of an HTTP status (403, 404, 500 have their own words). Returns 0.
int AloudHttpError(unsigned status);
