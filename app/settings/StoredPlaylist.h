// The part of an imported playlist that the settings store keeps in books2.db ([m3u_lists]
// and [m3u_records]). The internet menu's own playlist records are copied to and from it by
// its thin wrappers; texts are UTF-8.
#pragma once

#include <string>
#include <vector>

struct StoredPlaylistEntry {
  float duration = -1;  // seconds; stored with the fraction dropped
  std::string type;
  std::string name;
  std::string author;
  std::string url;
};

struct StoredPlaylist {
  int id = 0;  // row id in [m3u_lists], 0 when not stored
  std::string guid;
  std::string type;
  std::string name;
  std::string original_file;
  std::string raw_content;
  std::vector<StoredPlaylistEntry> entries;
};
