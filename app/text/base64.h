// Base64 in the standard alphabet ("+/", "=" padding) and the URL-safe one ("-_", no padding),
// into caller buffers or standard strings.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The length of the encoding of `count` bytes; writes it to `out` (no terminator) when given.
size_t base64_encode_buf(const void* data, size_t count, char* out, bool url);

// Decodes `text` into `out` of `outSize` bytes (null: only counts); returns the byte count,
// -1 for a group that breaks off or holds a foreign character, -3 when `out` is too small.
long base64_decode_buf(std::string_view text, void* out, size_t outSize, bool url);

// The encoding of a byte string.
std::string base64_encode_str(std::string_view bytes, bool url);

// The bytes of an encoding; empty on a decoding error.
std::string base64_decode_str(std::string_view text, bool url);

// The URL-safe encoding of `count` bytes.
std::string base64url_encode(const void* data, size_t count);

// The standard encoding, with padding, of `count` bytes.
std::string base64_encode_std(const void* data, size_t count);
