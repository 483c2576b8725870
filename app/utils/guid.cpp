/*
 * Reads and writes 32-digit hexadecimal identifiers. Both parse functions rely on parseGroups,
 * which checks the dashes and drops them; both guid_to_hex32 overloads end in one format string,
 * the record form first rebuilding the GUID fields from its bytes.
 */
#include "app/utils/guid.h"

#include <cstdio>

namespace {

constexpr char kBracedPrefix[] = "GUID={";
constexpr size_t kGroupLengths[] = {8, 4, 4, 4, 12};

// Independent of the locale, unlike isxdigit.
bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

// Reads the five dash-separated groups at full length from position; what follows the last
// group is not looked at.
bool parseGroups(const std::string& text, size_t position, std::string& identifier) {
  // Collected apart from the result, so a text that fails midway leaves the caller's identifier
  // unchanged.
  std::string digits;
  bool first = true;
  for (size_t length : kGroupLengths) {
    if (!first) {
      if (position >= text.size() || text[position] != '-') return false;
      ++position;
    }
    first = false;
    for (size_t i = 0; i < length; ++i, ++position) {
      if (position >= text.size() || !isHexDigit(text[position]))
        return false;
      digits += text[position];
    }
  }
  identifier = digits;
  return true;
}

}  // namespace

bool parse_guid_braced(const std::string& text, std::string& identifier) {
  // The -1 drops the terminating null from the prefix length. A text shorter than the prefix
  // compares unequal and is refused here.
  if (text.compare(0, sizeof kBracedPrefix - 1, kBracedPrefix) != 0) return false;
  return parseGroups(text, sizeof kBracedPrefix - 1, identifier);
}

bool parse_guid_text(const std::string& text, std::string& identifier) {
  return parseGroups(text, 0, identifier);
}

std::string guid_to_hex32(uint32_t data1, uint16_t data2, uint16_t data3, const uint8_t (&data4)[8]) {
  // Byte 1 becomes the high half and is printed first: the bytes 12 34 appear as 3412.
  const unsigned data4Head = data4[0] | data4[1] << 8;
  // Room for 32 digits and the terminating null.
  char text[33];
  std::snprintf(text, sizeof text, "%8.8X%4.4X%4.4X%4.4X%2.2X%2.2X%2.2X%2.2X%2.2X%2.2X",
                static_cast<unsigned>(data1), static_cast<unsigned>(data2),
                static_cast<unsigned>(data3), data4Head, data4[2], data4[3], data4[4], data4[5],
                data4[6], data4[7]);
  return text;
}

// The bytes 00, 01 up to 0F give "030201000504070609080A0B0C0D0E0F".
std::string guid_to_hex32(const std::array<uint8_t, 16>& record) {
  const uint32_t data1 = uint32_t(record[0]) | uint32_t(record[1]) << 8 |
                         uint32_t(record[2]) << 16 | uint32_t(record[3]) << 24;
  const uint16_t data2 = uint16_t(record[4] | record[5] << 8);
  const uint16_t data3 = uint16_t(record[6] | record[7] << 8);
  uint8_t data4[8];
  for (int i = 0; i < 8; ++i) data4[i] = record[8 + i];
  return guid_to_hex32(data1, data2, data3, data4);
}
