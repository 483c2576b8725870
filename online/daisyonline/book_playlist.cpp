/*
 * Builds a book's playlist text and derives the book's guid from it. daisy_playlist_body has to
 * run first, because daisy_playlist_guid_line hashes the text it returns. The same title and
 * listed resources therefore give the same guid, while a changed title or size gives a new one.
 */
#include "online/daisyonline/book_playlist.h"

#include "app/utils/md5.h"
#include "online/daisyonline/DaisyContentResource.h"
#include "storage/inetbooks/dbInternetBookStorage.h"

#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace {

bool startsWithNoCase(const std::string& text, const char* prefix)
{
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// Reads four bytes from `at`: 01 02 03 04 give 0x04030201.
uint32_t littleEndianWord(const Md5Digest& digest, size_t at)
{
  return uint32_t(digest[at]) | uint32_t(digest[at + 1]) << 8 | uint32_t(digest[at + 2]) << 16 |
         uint32_t(digest[at + 3]) << 24;
}

}  // namespace

bool daisy_resource_listed(const std::string& uri)
{
  static constexpr char kExtension[] = ".mp3";
  constexpr size_t extensionSize = sizeof kExtension - 1;
  if (uri.size() < extensionSize || strcasecmp(uri.c_str() + uri.size() - extensionSize, kExtension) != 0)
    return false;
  if (!startsWithNoCase(uri, "http://") && !startsWithNoCase(uri, "https://")) return false;
  // Unsigned, so that UTF-8 bytes from 0x80 up do not turn negative and fall below 0x20.
  for (const unsigned char c : uri)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

std::string daisy_playlist_body(const std::string& title, const std::vector<DaisyContentResource>& resources,
                                int32_t& size)
{
  std::string body = "#Title=" + title + "\n#Bookvane UTF-8\n";
  int64_t total = 0;
  for (const DaisyContentResource& resource : resources) {
    total += resource.size;
    if (daisy_resource_listed(resource.uri)) body += resource.uri + "\t#size=" + std::to_string(resource.size) + "\n";
  }
  // The column is 32 bits; a sum past it is kept at the largest value rather than wrapped.
  size = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
  return body;
}

std::string daisy_playlist_guid_line(const std::string& body, std::string& guid)
{
  const Md5Digest digest = md5_of(body.data(), body.size());
  const uint32_t w1 = littleEndianWord(digest, 4);
  const uint32_t w2 = littleEndianWord(digest, 8);
  char line[64];
  // Digest bytes 00, 01 up to 0F give {03020100-0706-0504-0B0A-09080F0E0D0C}. The line takes 45
  // characters, which fits the buffer of 64.
  std::snprintf(line, sizeof line, "#GUID={%8.8X-%4.4X-%4.4X-%4.4X-%2.2X%2.2X%8.8X}\n",
                static_cast<unsigned>(littleEndianWord(digest, 0)), static_cast<unsigned>(w1 >> 16),
                static_cast<unsigned>(w1 & 0xFFFF), static_cast<unsigned>(w2 >> 16), static_cast<unsigned>(digest[9]),
                static_cast<unsigned>(digest[8]), static_cast<unsigned>(littleEndianWord(digest, 12)));
  guid = guid_hex(digest);
  return line;
}
