// The voice's .ini file: which databases the synthesiser is started with and how each one is
// handed over (read into memory or named by its path). Voice files are copied onto the device
// by users, so every line is parsed defensively.
#pragma once

#include "platform/babile/babile.h"

#include <cstdint>
#include <cstdio>
#include <string>

// Formats into 1024 bytes, prints the text on the standard output and on the debug output as
// "SAPVOX: %s\r\n".
void voiceLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Results of LoadVoiceIni besides the entries.
constexpr int kVoiceIniNoFile = -1;       // no file to read
constexpr int kVoiceIniNoMemory = -2;     // the entry list could not be allocated
constexpr int kVoiceIniNothing = -100;    // the file names no database
constexpr int kVoiceIniLineError = -10;   // minus the number of the line whose entry failed

// Parses an open .ini (read from its current position) into a database entry list ended by an
// entry with an empty name; null with `error` set as above. `defaultPrefix` (Windows-1251 device
// path) is the folder of database files before any PATH line; `defaultMode` the load mode of a
// line that names none.
BABILE_DbEntry* LoadVoiceIni(FILE* file, const std::string& defaultPrefix, uint16_t defaultMode, int& error);

// Frees an entry list with its descriptors and their loaded data or path copies; null is allowed.
void freeDbEntries(BABILE_DbEntry* entries);

// Opens the .ini at a device path and parses it, logging every failure through voiceLog; null
// when the voice has no databases.
BABILE_DbEntry* loadVoiceIniFile(const wchar_t* path);

// The load mode that a mode word names; `defaultMode` for any other word.
uint16_t voiceIniMode(const std::string& word, uint16_t defaultMode);
