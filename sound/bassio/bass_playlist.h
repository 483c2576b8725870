// Local M3U playlists opened as audio: with playlist processing on (BASS_CONFIG_NET_PLAYLIST
// 2), a stream created from a list plays the first location the list names, as the library
// does for its own file streams.
#pragma once

#include <string>

// Whether a Windows-1251 device path names an M3U list (".m3u", ".m3u8", any case).
bool bass_is_playlist_path(const std::string& path1251);

// The first location of the list: a URL, or a Windows-1251 device path with relative entries
// taken from the list's folder; empty when the list does not load or names nothing.
std::string bass_playlist_first_location(const std::string& path1251);
