// Extended M3U and M3U8 playlists: the record that every playlist reader fills and the
// settings store keeps, and the M3U reader that internet radio lists, HLS variant lists and
// the M3U files of talking-book folders go through. Texts are UTF-8.
#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

// Which entries a reader keeps.
enum eM3uAcceptMode {
  eM3uAcceptLocal = 0,    // only files and paths
  eM3uAcceptNetwork = 1,  // only "http://" and "https://" locations
  eM3uAcceptAll = 2,
};

struct M3uRecord {
  float duration = -1;  // seconds; -1 when unknown
  std::string type;     // "stream", "hls", an outline's type, or ""
  std::string name;
  std::string alternateName;  // the "tvg-name" attribute
  std::string author;
  std::string url;       // the location: a URL or a file path
  int index = -1;        // for the owner; readers leave it unset
  uint8_t local = 0;     // 1 when the location is no http or https URL
};

struct M3uPlaylist {
  int id = 0;  // row id in the settings store, 0 when not stored
  std::string guid;
  std::string type;  // "m3u", "pls" or "opml"
  std::string name;
  std::string basePath;  // for the owner; readers leave it unset
  std::string original_file;
  std::string raw_content;
  std::vector<M3uRecord> entries;

  // Reads an extended M3U text ("#EXTM3U" first) into `playlist`, appending the entries that
  // `acceptMode` allows; relative locations are joined to `baseFolder` when given, and an
  // entry whose path would leave that folder is skipped. False when the stream is unreadable
  // or the text is no extended M3U.
  static bool parse(M3uPlaylist& playlist, std::istream& text, int ignored, const char* baseFolder,
                    int acceptMode);

  // Reads the file at a Windows-1251 device path and parses it; false when it cannot be
  // opened (spoken and logged by the file layer), is larger than 1 MiB, or does not parse.
  static bool load(M3uPlaylist& playlist, const char* path, int ignored, const char* baseFolder,
                   int acceptMode, int ignored2);
};

// Reads the next attribute of a tag line from `cursor` on into key and value: 1 for an
// attribute (a bare word, also one that ends the text, has an empty value), 0 at the end of
// the text, -1 for a quote inside a key, -3 for "=" at the end of the text, -4 for a quote
// inside an unquoted value. After 1 the cursor is past the attribute and its separator.
int m3uNextAttribute(const std::string& text, size_t& cursor, std::string& key, std::string& value);

// Turns one group (a tag line and the lines up to the next tag) into an entry of the
// playlist, or drops it when it is malformed or `acceptMode` refuses its kind.
void m3uParseGroup(M3uPlaylist& playlist, const std::vector<std::string>& group, const char* baseFolder,
                   int acceptMode);
