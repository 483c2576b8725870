// Plain file access without speaking or logging: system handles for UTF-16 paths, counted
// reads and writes, 64-bit seeks, whole-text writes, and the free space of the two cards.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstdint>
#include <optional>
#include <string>

// Opens a file for writing (others may read) with a creation disposition; true when `file`
// holds a valid handle.
bool file_create_for_write_w(HANDLE* file, const std::wstring& path, DWORD disposition);

// Opens an existing file for reading (others may read and write); true when `file` is valid.
bool file_open_for_read_w(HANDLE* file, const std::wstring& path);

// Returns the bytes read, -1 on failure.
int64_t file_read_count(HANDLE file, void* buffer, DWORD count);

// Returns the bytes written, -1 on failure.
int64_t file_write_count(HANDLE file, const void* data, DWORD count);

// Moves the position (origin FILE_BEGIN, FILE_CURRENT or FILE_END); false when the seek
// failed with a last error set. Stores the new position when `position` is given.
bool file_seek64(HANDLE file, int64_t offset, int origin, uint64_t* position);

// Closes a handle of file_create_for_write_w or file_open_for_read_w.
bool file_close_handle(HANDLE file);

// Writes `text` as the whole content of the file whose Windows-1251 path the format gives
// (at most 259 characters). True when the write reported the text written, so an empty
// text leaves an empty file and returns false.
bool write_string_to_file(const std::string& text, const char* pathFormat, ...)
    __attribute__((format(printf, 2, 3)));

// Returns the bytes free for the program on "\Internal Card", 0 when the query fails. A set
// override answers first; then VOCAMOR_INTERNAL_FREE_BYTES (decimal bytes, read at every call)
// stands in for the file system, so that the running program can be shown a nearly full card.
uint64_t internal_card_free_bytes();

// Makes internal_card_free_bytes answer `bytes` (std::nullopt: ask the file system again);
// returns the override set before. For tests.
std::optional<uint64_t> internal_card_free_bytes_override(std::optional<uint64_t> bytes);

// Returns the bytes free for the program on "\External Card", 0 when the query fails.
uint64_t external_card_free_bytes();

// Makes external_card_free_bytes answer `bytes` (std::nullopt: ask the file system again);
// returns the override set before. For tests.
std::optional<uint64_t> external_card_free_bytes_override(std::optional<uint64_t> bytes);
