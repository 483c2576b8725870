// Small wrappers over the settings store that the internet nodes call; each takes the store's
// singleton itself.
#pragma once

#include "internet/playlist/M3uPlaylist.h"

#include <string>

bool inetStoreGetCredentials(const std::string& server, std::string& user, std::string& password);
// The flush result.
bool inetStoreSetSetting(const std::string& key, const std::string& value);
std::string inetStoreGetSetting(std::string& value, const std::string& key, const std::string& defaultValue);
// 1 stored, 0 the guid is already stored, -1 another database error (`errorText` set).
int inetStoreSavePlaylist(M3uPlaylist& playlist, std::string& errorText);
bool inetStoreLoadPlaylist(const std::string& guid, M3uPlaylist& playlist);
bool inetStoreDeletePlaylist(const std::string& guid);
