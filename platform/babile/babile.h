// The Babile speech synthesiser as the program calls it: an instance per voice or utterance,
// 8-bit Windows-1251 text read into 16-bit PCM at 22050 Hz mono in caller-sized blocks, word
// events with the text position of each word, settings, language and error codes. Built over
// espeak-ng's Russian voice; the voice databases named in the init record are checked for
// presence only, since espeak-ng brings its own.
#pragma once

#include <cstdint>

// An engine instance made by BABILE_initEx.
struct BABILE_Obj;

// Sample rate of everything BABILE_readText produces.
constexpr int BABILE_SAMPLE_RATE = 22050;

// Language id reported by BABILE_getLanguage (Russian).
constexpr uint16_t BABILE_LANGUAGE_RUSSIAN = 0x0419;

// Setting ids. Speed, volume and pitch act on the voice; the others are kept and read back.
constexpr int BABILE_SETTING_SPEED = 3;    // per cent of the normal rate, 100 by default (33..300 used)
constexpr int BABILE_SETTING_VOLUME = 11;  // 0..100, 100 by default
constexpr int BABILE_SETTING_13 = 13;
constexpr int BABILE_SETTING_MODE = 19;    // the init record's mode value, bit 1 for selector voices
constexpr int BABILE_SETTING_63 = 63;
constexpr int BABILE_SETTING_PITCH = 68;   // per cent of the normal pitch, 100 by default

// Event kinds passed to the init record's callback.
constexpr int BABILE_EVENT_WORD = 2;  // a word starts; textPosition is its first character

// Error codes: BABILE_getError's result and the init record's error words.
constexpr int BABILE_ERROR_NONE = 0;
constexpr int BABILE_ERROR_NO_INSTANCE = -1;   // the call was given no instance
constexpr int BABILE_ERROR_INIT = -2;          // initialisation failed; details in the record
constexpr int BABILE_ERROR_SYNTHESIS = -3;     // the voice could not synthesise the text
constexpr int BABILE_ERROR_BAD_ARGUMENT = -4;  // a null buffer or a block size below 1
// Synthesis (engine) error details.
constexpr int BABILE_SYNTH_ERROR_ENGINE = -1;    // the synthesis engine or its data did not load
constexpr int BABILE_SYNTH_ERROR_VOICE = -2;     // the Russian voice is missing
constexpr int BABILE_SYNTH_ERROR_DATABASE = -3;  // a listed database has no data or path
constexpr int BABILE_SYNTH_ERROR_RATE = -4;      // the engine does not produce 22050 Hz

// Load modes of a database descriptor.
constexpr uint16_t BABILE_LOAD_FILE = 2;
constexpr uint16_t BABILE_LOAD_RAM = 12;
constexpr uint16_t BABILE_LOAD_RAM_PROTECTED = 28;
constexpr uint16_t BABILE_LOAD_FILEMAP = 524;
constexpr uint16_t BABILE_LOAD_FILEMAP_PROTECTED = 540;

// One voice database: its contents (memory modes) or its path (file modes).
struct BABILE_DbDescriptor {
  const void* database;
  uint32_t reserved[6];
  uint16_t mode;
  uint32_t size;  // file size for the protected modes
};

// An entry of the database list; the list ends with an entry whose name is empty.
struct BABILE_DbEntry {
  char name[4];
  BABILE_DbDescriptor* descriptor;
};

// What the engine reports while reading text.
struct BABILE_EventRecord {
  int kind;            // BABILE_EVENT_*
  void* userData;      // the init record's userData
  int textPosition;    // characters (bytes) from the start of the text since the last flush
  uint32_t sample;     // sample index of the event since the last flush
};

// Called from BABILE_readText, before the block that holds the event's sample is returned.
using BABILE_EventCallback = int (*)(BABILE_EventRecord* event);

// The initialisation record; cleared by the caller, then filled.
struct BABILE_MemParam {
  uint32_t sizeOfRecord;  // 72 on the device; not checked
  uint32_t reserved1;
  uint32_t reserved2[2];
  uint32_t modeValue;     // used by callers for BABILE_SETTING_MODE
  uint32_t databaseFlags; // bit 0: an "MBR" database, bit 1: an "SLV" database
  BABILE_DbEntry* synthesisDatabases;  // may be null
  BABILE_DbEntry* allDatabases;        // may be null
  void* userData;
  BABILE_EventCallback callback;       // may be null
  int32_t nlpError;       // written when initialisation fails
  int32_t mbrError;
  int32_t selectorError;
  int32_t reserved3;
  int32_t synthError;
};

// A new instance with the default settings; null on failure, with the reason in the record's
// error words.
BABILE_Obj* BABILE_initEx(BABILE_MemParam* params);

// Releases an instance; null is allowed.
void BABILE_freeEx(BABILE_Obj* instance);

// The pending error code (BABILE_ERROR_NONE for none) and its details; either out may be null.
int BABILE_getError(BABILE_Obj* instance, int* synthError, int* nlpError);

// Clears the pending error.
void BABILE_resetError(BABILE_Obj* instance);

// The instance's language id; 0 without an instance.
uint16_t BABILE_getLanguage(BABILE_Obj* instance);

// Sets a setting; 0, or a negative error code without an instance.
int BABILE_setSetting(BABILE_Obj* instance, int id, int value);

// Reads a setting into `value`; 0, or negative without an instance or for an id never used.
int BABILE_getSetting(BABILE_Obj* instance, int id, int* value);

// Reads text: takes a run of characters from `text` (zero-terminated Windows-1251, one byte per
// character) and writes at most `maxSamples` samples, their count in `produced`. Returns the
// characters taken (0 while earlier text is still being delivered, or at the text's end), or a
// negative error code. A null text flushes: the rest of the samples, and the text positions
// start again at 0 once everything has been delivered.
int BABILE_readText(BABILE_Obj* instance, const char* text, int16_t* samples, int maxSamples, int* produced);

// Names of error details for reports; null for a code the engine does not use.
const char* BABILE_synthErrorName(int code);
const char* BABILE_selectorErrorName(int code);
const char* BABILE_nlpErrorName(int code);
