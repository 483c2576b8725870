/*
 * Passes credential lookups to the database storage and settings and playlist calls to the
 * settings runtime; it keeps no state and hands their results back unchanged.
 */
#include "online/playlists/inet_store.h"

#include "app/settings/cSettingsRuntime.h"
#include "storage/kvradb/cDbStorage.h"

bool inetStoreGetCredentials(const std::string& server, std::string& user, std::string& password)
{
  return cDbStorageRtm::getInstance()->getDaisyOnlineCredentials(server, user, password);
}

bool inetStoreSetSetting(const std::string& key, const std::string& value)
{
  // The value is set before the flush, and only the flush's result is returned, so false says
  // nothing about setString() itself.
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  settings->setString(key, value);
  return settings->flush();
}

std::string inetStoreGetSetting(std::string& value, const std::string& key, const std::string& defaultValue)
{
  // The caller gets the result twice, in `value` and as the return value; a missing key is left to
  // getValue() and `defaultValue`.
  value = cSettingsRuntime::getInstance(true)->getValue(key, defaultValue);
  return value;
}

int inetStoreSavePlaylist(M3uPlaylist& playlist, std::string& errorText)
{
  return cSettingsRuntime::getInstance(true)->m3u_save_playlist(playlist, errorText);
}

bool inetStoreLoadPlaylist(const std::string& guid, M3uPlaylist& playlist)
{
  return cSettingsRuntime::getInstance(true)->m3u_load_playlist(guid, playlist);
}

bool inetStoreDeletePlaylist(const std::string& guid)
{
  return cSettingsRuntime::getInstance(true)->m3u_delete_playlist(guid);
}
