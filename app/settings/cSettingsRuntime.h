// The program's one settings store, with typed accessors for particular settings and the
// small tables kept beside the settings in books2.db: the FM station lists, the preferred
// Wi-Fi networks and the imported playlists. The table operations take no store lock.
#pragma once

#include "app/settings/PrefferedNet.h"
#include "app/settings/cSettingsBase.h"
#include "internet/playlist/M3uPlaylist.h"

#include <string>
#include <vector>

// Idle seconds before sleep (15..3600), set by readControlMode for the main cycle.
extern int g_auto_sleep_time;
// 1 in simplified control, set by readControlMode for the main cycle and the mode switch.
extern int g_simplified_control;

class cSettingsRuntime : public cSettingsBase {
public:
  // The store, built over the books2.db wrapper on first use; reopens books2.db when needed,
  // and flushes first unless noFlush (ordinary callers pass true).
  static cSettingsRuntime* getInstance(bool noFlush);

  ~cSettingsRuntime() override;

  // The unsigned "alarm" (0 when unset or not a number); setAlarm stores it without flush.
  unsigned getAlarm();
  void setAlarm(unsigned value);

  // "long_oper_method" moved by step round 0..2; a non-zero step stores it with flush.
  int longOperMethod(int step);

  // "rate_mp3" clamped to 0..15.
  int getRateMp3();

  // Whether Bluetooth may be used; with speak, says why not.
  bool isBtEnabled(bool speak);

  // Loads the control mode and the sleep time into the program-wide copies; returns the
  // stored "sleep_after" unclamped.
  int readControlMode();

  // Remembers the radio level and station (and with freq >= 0 writes or, for 0, deletes the
  // station's row); nothing is flushed.
  void save_subfunc(int level, int number, int freq);

  // The frequency of the station at, after (direction > 0) or before (< 0) number, wrapping
  // round; 0 with foundNumber 0 when there is none.
  int load_freq(int level, int number, int& foundNumber, int direction);

  // Deletes a station of the level's list; always 0.
  int deleteFmStation(int level, int number);

  // The stored networks, most recently connected first; false after a database failure.
  bool readPrefferedNets(std::vector<PrefferedNet>& nets);

  // Saves a network (replacing one of the same SSID); stampNow stamps the current time.
  bool addPrefferedNet(const PrefferedNet& net, bool stampNow);

  // Removes every stored network of the net's SSID.
  bool removePrefferedNet(const PrefferedNet& net);

  // Removes every stored network.
  bool cleanPrefferedNets();

  // Fills the hardware library's 116-byte network record (WIFI_NET_CONFIG_SIZE bytes).
  bool prefferedNetToWifiNetConfig(const PrefferedNet& net, unsigned char* config);

  // Clears and saves again the BSSID flag of records whose MAC text is zero.
  void _fixBssidFlags(std::vector<PrefferedNet>& nets);

  // The stored playlist with that guid and its entries; false when there is none.
  bool m3u_load_playlist(const std::string& guid, M3uPlaylist& playlist);

  // Every stored playlist without entries, in id order, after emptying the list unless append.
  bool m3u_load_playlists(std::vector<M3uPlaylist>& playlists, bool append);

  // Replaces the playlist's entries with those stored under its id.
  bool m3u_load_playlist_nodes(M3uPlaylist& playlist);

  // Deletes the playlist with that guid and its entries.
  bool m3u_delete_playlist(const std::string& guid);

  // Stores a new playlist with its entries in one transaction and sets its id: 1 stored, 0
  // when its guid is stored already, -1 on another failure (errorText says which).
  int m3u_save_playlist(M3uPlaylist& playlist, std::string& errorText);

private:
  explicit cSettingsRuntime(cCompexDbWrapper* database);
};
