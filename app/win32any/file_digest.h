// MD5 digests of files: of a whole file or of its first blocks (the identity of a document is
// the digest of its first 64 KiB).
#pragma once

#include <cstdint>
#include <string>

// Digests the file read in 1024-byte blocks, at most `blockLimit` blocks (-1: the whole
// file; 0 digests no data), into `digest` (written also after a failed read). Returns as
// f_close_status: above 0 on success; the open's result when the file cannot be opened.
int CalculateFileMD5(const char* path, uint8_t digest[16], int blockLimit);

// The identity digest of a document: its first 64 KiB followed by the file size as 8
// little-endian bytes, so that an edit beyond the first 64 KiB still changes it. False when
// the file cannot be read.
bool CalculateDocumentMD5(const char* path, uint8_t digest[16]);

// Returns the whole file's digest as 32 lower-case hexadecimal digits; empty when the file
// at the UTF-16 path cannot be opened.
std::string md5_file_hex(const std::wstring& path);
