// Playlist files from the card: reading with encoding detection and a size limit, the file's
// guid, and the choice of reader by the file's extension.
#pragma once

#include "internet/playlist/M3uPlaylist.h"

#include <istream>
#include <string>

// A log line of (priority, code page, text, user), as the web client's; code page 0 is
// Windows-1251. Priorities: 1 error, 5 details, 6 file names.
using PlaylistLogCallback = void (*)(int priority, unsigned codePage, const char* text, void* user);

// Told a text to speak with kind 1 and the caller's value.
using PlaylistMessageCallback = void (*)(const char* text, int kind, long value);

// Formats into a 2048-byte buffer and hands the text to `log` (may be null) with code page 0
// when it is not empty and fits.
void playlistLogPrintf(PlaylistLogCallback log, void* user, int priority, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// The MD5 of the file's contents as 32 lower-case hexadecimal digits; empty when the file
// cannot be read. `path` is a Windows-1251 device path.
std::string playlistFileGuid(const char* path);

// Reads at most the first 1 MiB of a playlist file (a wide device path) as UTF-8 text: a UTF-8
// signature is removed, a UTF-16LE one converted (whole 16-bit units only), a UTF-16BE one
// refused; otherwise the encoding is guessed and Windows-1251 or CP866 converted. A file of
// 1 MiB or more gives its first 1 MiB, true, and "Слишком большой файл" in `errorText`.
// False with a Russian `errorText` when the file cannot be opened or read, or is shorter than
// three bytes.
bool read_content(const std::wstring& path, std::string& content, std::string& errorText, PlaylistLogCallback log,
                  void* logUser);

// Reads `text` by the reader of `extension` (".M3U8" all entries, ".M3U" network entries
// only, ".PLS", ".OPML"; compared without regard to case). False for another extension, a
// failed reading, or a nesting depth of 10 or more.
bool PlaylistParseByExt(void* context, M3uPlaylist& playlist, const std::string& extension, std::istream& text,
                        const char* baseFolder, int depth, std::string& errorText);

// Imports the playlist file at a Windows-1251 device path: reads it (read_content), sets the
// guid, the name (the spoken file name) and raw_content, and reads it by its extension. On a
// read failure `message` (may be null) is told "Ошибка разбора содержимого плейлиста. " and
// the error text. Both out numbers are set to 0.
bool PlaylistParse(void* context, const char* path, std::string& content, M3uPlaylist& playlist,
                   std::string& errorText, PlaylistLogCallback log, void* logUser, int unused1, int unused2,
                   int* outNumber1, int* outNumber2, PlaylistMessageCallback message, long messageValue);
