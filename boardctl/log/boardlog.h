// boardctl's logging: every module formats its lines with a 13-character module prefix and a
// level letter on its own thread and pushes them to the queued logger, whose log thread hands
// them to the sink the application gave to user_init. Nothing here ever fails a caller.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>

class CLoggerQueue;

// Log levels; a line is kept when its level is at most the current level.
constexpr int LOG_LEVEL_NONE = 0;
constexpr int LOG_LEVEL_ERROR = 1;
constexpr int LOG_LEVEL_WARNING = 2;
constexpr int LOG_LEVEL_INFO = 3;
constexpr int LOG_LEVEL_VERBOSE = 4;
constexpr int LOG_LEVEL_DEBUG = 5;

// Module prefixes, each padded to 13 characters.
constexpr const char* LOG_PREFIX_CORE = "API.CORE:    ";
constexpr const char* LOG_PREFIX_SERIAL = "API.SER:     ";
constexpr const char* LOG_PREFIX_STM32 = "STM32:       ";
constexpr const char* LOG_PREFIX_ESP8266 = "API.ESP8266: ";
constexpr const char* LOG_PREFIX_FM = "API.FM:      ";
constexpr const char* LOG_PREFIX_CODEC = "MAX98089:    ";
constexpr const char* LOG_PREFIX_GAUGE = "MAX17055:    ";
constexpr const char* LOG_PREFIX_I2C = "I2C:         ";
constexpr const char* LOG_PREFIX_NFC = "NFC:         ";
constexpr const char* LOG_PREFIX_ESP_CHIP = "ESP.CHIP:    ";
constexpr const char* LOG_PREFIX_ESP_DRV = "ESP.DRV:     ";

// The longest line the logger keeps; longer lines are cut.
constexpr size_t LOG_LINE_MAX = 255;

// The sink of user_init: called on the log thread with one finished line (no line end).
using LogSink = void (*)(int level, const char* line);

// The one logger of the process, made on first use and kept until process exit.
CLoggerQueue* GetLogger();

// The current log level (set by user_init and user_loglevel_set); read without a lock.
int log_level_get();

// Sets the current log level without making the logger.
void log_level_set(int level);

// Sets the current log level and makes sure the logger exists; always 1.
extern "C" int user_loglevel_set(int level);

// The letter of a level: ' ' E W I V D for 0..5, '?' for any other.
char LogLevelLetter(int level);

// Formats and queues "prefix[L] text" when level passes; a null prefix is left out, an empty
// text queues nothing.
void log_message(CLoggerQueue* logger, int level, const char* prefix, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// log_message on GetLogger().
void log_message_default(int level, const char* prefix, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Wide form: queues prefix and text (converted to Windows-1251, no level letter) and writes
// the wide text to the debug output. Wide texts hold one UTF-16 unit per element.
void log_message_w(CLoggerQueue* logger, int level, const wchar_t* prefix, const wchar_t* format, ...);

// Queues "prefix[L]label0x.., 0x.." with the bytes in lower-case hex when level passes.
void log_hexdump(CLoggerQueue* logger, int level, const char* prefix, const void* bytes, size_t count,
                 const char* label);

// The formatted text; "<low memory>" when no buffer could be had.
std::string FormatStdString(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The formatted text of the arguments; empty when it could not be formatted.
std::string log_vformat(const char* format, va_list args);

// Writes a text to the system debug output (std::cerr here), as it stands.
void log_debug_output(const char* text);

// Formats a text to the system debug output.
void log_debug_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Wide form of log_debug_output; adds "\r\n" unless the text already ends with CR or LF.
void log_debug_output_w(const wchar_t* text);

// Shorthand for log_message_default, used by every module.
#define BLOG(level, prefix, ...) log_message_default((level), (prefix), __VA_ARGS__)
