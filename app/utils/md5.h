// MD5 digests (RFC 1321) that name cache files after their URL, identify SD cards, check
// firmware files and name books by their content. Each computation keeps all its state in
// its own context, so threads may hash at the same time with separate contexts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The 16 digest bytes: the state words A, B, C, D, each little-endian.
using Md5Digest = std::array<uint8_t, 16>;

// One running computation.
struct Md5Context {
  uint32_t count[2];     // bits hashed so far, low word first
  uint32_t state[4];     // A, B, C, D
  uint8_t buffer[64];    // input not yet compressed
};

// Call before the first md5_update: count 0 and the standard initial state.
void md5_init(Md5Context& context);

// Adds length bytes; full 64-byte blocks are compressed at once, the rest is kept.
void md5_update(Md5Context& context, const void* data, size_t length);

// Pads, writes the digest of everything added; the context must be initialised again before reuse.
void md5_final(Md5Digest& digest, Md5Context& context);

// Returns the conventional hex form: 32 lower-case digits, byte 0 first.
std::string md5_digest_hex(const Md5Digest& digest);

// Returns the digest of the bytes in one call.
Md5Digest md5_of(const void* data, size_t length);

// Returns the hex form of the digest of the string's bytes (names of cache files of a URL).
std::string md5_hex(const std::string& text);
