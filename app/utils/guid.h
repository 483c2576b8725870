// The 32-digit identifiers of media and books: read from the GUID line of a book's
// information file, or formatted from a binary GUID or an MD5 digest. The byte order of the
// formatted form is fixed, since identifiers stored on media must keep comparing equal.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// Reads "GUID={8-4-4-4-12 hex digits" (the closing brace is not checked). Returns true and sets
// identifier to the 32 digits in the letter case written; returns false and leaves it unchanged.
bool parse_guid_braced(const std::string& text, std::string& identifier);

// The same for the bare form "8-4-4-4-12 hex digits".
bool parse_guid_text(const std::string& text, std::string& identifier);

// Returns 32 upper-case digits of a GUID given by its fields: Data1, Data2, Data3, then
// Data4[1], Data4[0] (the first two bytes as one little-endian number), then Data4[2..7].
std::string guid_to_hex32(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]);

// Returns the identifier of a 16-byte record laid out as a GUID in the device's (little-endian)
// memory, e.g. an MD5 digest: bytes in the order 3,2,1,0, 5,4, 7,6, 9,8, 10..15.
std::string guid_to_hex32(const std::array<uint8_t, 16>& record);
