/*
 * Exercises the Wi-Fi network and playlist tables of the settings store by saving through its
 * methods and then checking the result by reading back, by direct SQL and, for networks, in the
 * captured log. Two fixtures supply ready-made records, so a test sets just the fields it is
 * about. Rows that the store's own methods would alter or refuse are planted with SQL. Judging a
 * MAC address depends on a parser hook, so whether and when a test installs it changes the
 * expected outcome.
 */
#include "app/settings/cSettingsRuntime.h"

#include "app/settings/tests/settings_fixture.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

class NetsTest : public SettingsFixture {
protected:
  cSettingsRuntime& store() { return *cSettingsRuntime::getInstance(true); }

  // A MAC parser like the Wi-Fi layer's: six hexadecimal pairs, not all zero.
  void installMacParser()
  {
    SettingsHooks hooks;
    hooks.parseBssid = [](const std::string& mac, unsigned char bssid[6]) {
      unsigned b[6] = {};
      // sscanf returns how many pairs it converted, so text that breaks off early gives less than
      // 6; "not a mac" gives 0, since 'n' is no hexadecimal digit.
      const bool six = std::sscanf(mac.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) == 6;
      bool any = false;
      for (int i = 0; i < 6; ++i) {
        // The output is written on failure too, as six zeros, so pairs from a half-read address do
        // not reach the caller.
        bssid[i] = six ? static_cast<unsigned char>(b[i]) : 0;
        any = any || bssid[i] != 0;
      }
      return six && any;
    };
    settings_hooks_install(hooks);
  }

  // Codes 6 and 3 are the ones the log test expects to see named WPA2_PSK and AES. The default key
  // is a distinctive text, so a leak into the log can be searched for.
  static PrefferedNet net(const std::string& ssid, int64_t lastConnected, const std::string& key = "secret-key")
  {
    PrefferedNet n;
    n.ssid = ssid;
    n.key = key;
    n.security = 6;
    n.encrypt = 3;
    n.last_connected = lastConnected;
    return n;
  }

  // Reads the column directly, because readPrefferedNets may itself correct the flag and would
  // hide what was stored.
  int storedFlag(const std::string& ssid)
  {
    return sqlInt("SELECT [bssid_needed] FROM [wifi_preffered] WHERE [ssid]=?", {ssid});
  }
};

TEST_F(NetsTest, NetworksComeBackNewestFirstAndOneRowPerSsid)
{
  EXPECT_TRUE(store().addPrefferedNet(net("Old", 100), false));
  EXPECT_TRUE(store().addPrefferedNet(net("Kitchen's", 300), false));
  // The second save of "Old" must update its row: the read expects one "Old" with time 200 and the
  // new key, sorted after the 300 of "Kitchen's".
  EXPECT_TRUE(store().addPrefferedNet(net("Old", 200, "new key"), false));
  // With time 999 this row would sort first, so the expected size of 2 shows that a network with
  // an empty ssid is skipped.
  sql("INSERT INTO [wifi_preffered] ([ssid],[key],[last_connected]) VALUES ('', 'k', 999)");

  // The stale element must be gone afterwards: reading replaces the vector's contents.
  std::vector<PrefferedNet> nets{net("stale", 1)};
  ASSERT_TRUE(store().readPrefferedNets(nets));
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0].ssid, "Kitchen's");
  EXPECT_EQ(nets[1].ssid, "Old");
  EXPECT_EQ(nets[1].key, "new key");
  EXPECT_EQ(nets[1].last_connected, 200);
  EXPECT_EQ(nets[1].security, 6);
  EXPECT_TRUE(m_log.contains("\tnet[0] ssid='Kitchen's' security='WPA2_PSK' (6) encryption='AES' (3) MAC ''"));
  EXPECT_FALSE(m_log.contains("secret-key"));
  EXPECT_FALSE(m_log.contains("new key"));
  EXPECT_TRUE(m_log.contains("encryption='AES'(3), key='***'(7 bytes)"));

  // The record passed here differs from the stored one in key and time, so the row has to be found
  // by its ssid.
  EXPECT_TRUE(store().removePrefferedNet(net("Old", 0)));
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [wifi_preffered] WHERE [ssid]='Old'"), 0);
  // The count after this covers the empty-ssid row as well, which reading leaves out.
  EXPECT_TRUE(store().cleanPrefferedNets());
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [wifi_preffered]"), 0);
}

TEST_F(NetsTest, StampNowSavesTheCurrentTime)
{
  // Taken before the save, so the comparison holds even if the second changes in between; the
  // record's own time, 5, must be overridden.
  const int64_t before = static_cast<int64_t>(std::time(nullptr));
  store().addPrefferedNet(net("Now", 5), true);
  EXPECT_GE(sqlInt("SELECT [last_connected] FROM [wifi_preffered] WHERE [ssid]='Now'"), before);
}

TEST_F(NetsTest, ABssidFlagWithoutAUsableMacIsClearedWithAWarning)
{
  installMacParser();
  struct Case {
    const char* ssid;
    const char* mac;
    int storedFlag;
  };
  const Case cases[] = {{"zero", "00:00:00:00:00:00", 0}, {"bad", "not a mac", 0}, {"good", "a0:b1:c2:d3:e4:f5", 1}};
  for (const Case& c : cases) {
    PrefferedNet n = net(c.ssid, 1);
    n.mac_address = c.mac;
    n.bssid_needed = 1;
    store().addPrefferedNet(n, false);
    EXPECT_EQ(storedFlag(c.ssid), c.storedFlag) << c.ssid;
  }
  // One warning each for "zero" and "bad", and none for "good".
  EXPECT_EQ(m_log.count("cSettingsRuntime::addPrefferedNet: zero mac address with bssid_need set!"), 2u);
}

TEST_F(NetsTest, ReadingRepairsStoredFlagsOnlyWhenTheMacCanBeJudged)
{
  // Planted with SQL so that the flag of "zero" gets into the table without passing the check in
  // addPrefferedNet.
  sql("INSERT INTO [wifi_preffered] ([ssid],[key],[last_connected],[mac_address],[bssid_needed]) "
      "VALUES ('zero','k',10,'00:00:00:00:00:00',1), ('good','k',20,'a0:b1:c2:d3:e4:f5',1)");
  std::vector<PrefferedNet> nets;
  ASSERT_TRUE(store().readPrefferedNets(nets));
  EXPECT_EQ(storedFlag("zero"), 1) << "no parser installed: nothing is judged";

  installMacParser();
  // The same rows are read again, now with a parser: the flag of "zero" must drop to 0 both in the
  // returned record and in the table. "good" comes first because 20 is newer than 10.
  ASSERT_TRUE(store().readPrefferedNets(nets));
  ASSERT_EQ(nets.size(), 2u);
  EXPECT_EQ(nets[0].ssid, "good");
  EXPECT_EQ(nets[0].bssid_needed, 1);
  EXPECT_EQ(nets[1].bssid_needed, 0);
  EXPECT_EQ(storedFlag("zero"), 0);
  EXPECT_EQ(storedFlag("good"), 1);
}

TEST_F(NetsTest, TheHardwareRecordHasItsByteLayout)
{
  installMacParser();
  // Both texts are longer than their fields: the ssid is cut from 40 to 32 bytes and the key from
  // 70 to 64, and the stored length must be the cut one, 32.
  PrefferedNet n = net(std::string(40, 'S'), 0, std::string(70, 'k'));
  n.mac_address = "01:02:03:04:05:06";
  n.bssid_needed = 1;
  n.security = -1;
  unsigned char config[WIFI_NET_CONFIG_SIZE];
  // A non-zero fill makes a byte that the conversion leaves unwritten show up in the comparisons.
  std::memset(config, 0xEE, sizeof config);
  ASSERT_TRUE(store().prefferedNetToWifiNetConfig(n, config));

  // MAC in bytes 0 to 5, flag in byte 6, ssid length from 8 with its low byte first, ssid from 12.
  // The codes follow at 44 and 48, where -1 becomes four 0xFF bytes, and the key at 52.
  const unsigned char head[] = {1, 2, 3, 4, 5, 6, 1, 0, 32, 0, 0, 0};
  EXPECT_EQ(std::memcmp(config, head, sizeof head), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(config + 12), 32), std::string(32, 'S'));
  const unsigned char codes[] = {0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0};
  EXPECT_EQ(std::memcmp(config + 44, codes, sizeof codes), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(config + 52), 64), std::string(64, 'k'));

  PrefferedNet shortNet = net("ab", 0, "pw");
  shortNet.mac_address = "zz";
  // The buffer still holds the long record, so the zeros after "ab" and "pw", up to the key
  // field's last byte 115 (52 + 63), show that old contents are cleared. An unreadable MAC gives
  // six zeros, not a failure.
  ASSERT_TRUE(store().prefferedNetToWifiNetConfig(shortNet, config));
  const unsigned char shortHead[] = {0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 'a', 'b', 0};
  EXPECT_EQ(std::memcmp(config, shortHead, sizeof shortHead), 0);
  EXPECT_EQ(config[52], 'p');
  EXPECT_EQ(config[54], 0);
  EXPECT_EQ(config[115], 0);
}

class PlaylistsTest : public SettingsFixture {
protected:
  cSettingsRuntime& store() { return *cSettingsRuntime::getInstance(true); }

  // The apostrophes in name, path and author would break SQL built by plain quoting.
  static M3uPlaylist playlist(const std::string& guid, int entries)
  {
    M3uPlaylist p;
    p.guid = guid;
    p.type = "m3u";
    p.name = "Radio's list";
    p.original_file = "/External Card/it's.m3u";
    p.raw_content = "#EXTM3U\n";
    for (int i = 0; i < entries; ++i) {
      M3uRecord e;
      e.duration = 12.7f + static_cast<float>(i);
      e.type = "stream";
      e.name = "Station " + std::to_string(i);
      e.author = "O'Brien";
      e.url = "http://example.invalid/" + std::to_string(i);
      p.entries.push_back(e);
    }
    return p;
  }
};

TEST_F(PlaylistsTest, ASavedPlaylistLoadsBackWithItsEntries)
{
  M3uPlaylist saved = playlist("0123456789abcdef0123456789abcdef", 3);
  std::string error;
  ASSERT_EQ(store().m3u_save_playlist(saved, error), 1);
  // Saving writes the new row's id back into the caller's object.
  EXPECT_GT(saved.id, 0);

  M3uPlaylist loaded;
  ASSERT_TRUE(store().m3u_load_playlist(saved.guid, loaded));
  EXPECT_EQ(loaded.id, saved.id);
  EXPECT_EQ(loaded.name, "Radio's list");
  EXPECT_EQ(loaded.original_file, "/External Card/it's.m3u");
  ASSERT_EQ(loaded.entries.size(), 3u);
  // 12.7 went in; the fraction is dropped on the way to the table.
  EXPECT_EQ(loaded.entries[0].duration, 12.0f);
  EXPECT_EQ(loaded.entries[2].name, "Station 2");
  EXPECT_EQ(loaded.entries[2].author, "O'Brien");
  EXPECT_FALSE(store().m3u_load_playlist("ffffffffffffffffffffffffffffffff", loaded));

  M3uPlaylist second = playlist("fedcba9876543210fedcba9876543210", 0);
  ASSERT_EQ(store().m3u_save_playlist(second, error), 1);
  std::vector<M3uPlaylist> all;
  ASSERT_TRUE(store().m3u_load_playlists(all, false));
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].guid, saved.guid);
  EXPECT_TRUE(all[0].entries.empty());
  ASSERT_TRUE(store().m3u_load_playlists(all, true));
  // Loading playlists appends, unlike reading networks: the two from the call before stay and two
  // more are added.
  EXPECT_EQ(all.size(), 4u);
}

TEST_F(PlaylistsTest, DurationsAreStoredInWholeSecondsAndOutOfRangeOnesAsUnknown)
{
  M3uPlaylist saved = playlist("0123456789abcdef0123456789abcdef", 0);
  // Fractions are cut toward zero, so 754.9 gives 754 and -2.5 gives -2. 3e9 and -1e30 do not fit
  // a 32-bit integer and, like infinity and NaN, become -1.
  const float durations[] = {754.9f, -1.0f, -2.5f, 3e9f, -1e30f, std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
  for (float duration : durations) {
    M3uRecord entry;
    entry.duration = duration;
    entry.url = "Part.mp3";
    saved.entries.push_back(entry);
  }
  std::string error;
  ASSERT_EQ(store().m3u_save_playlist(saved, error), 1);

  M3uPlaylist loaded;
  ASSERT_TRUE(store().m3u_load_playlist(saved.guid, loaded));
  std::vector<float> stored;
  for (const M3uRecord& entry : loaded.entries) stored.push_back(entry.duration);
  EXPECT_EQ(stored, (std::vector<float>{754, -1, -2, -1, -1, -1, -1}));
}

TEST_F(PlaylistsTest, ADuplicateGuidReturnsZeroAndRollsBack)
{
  M3uPlaylist first = playlist("0123456789abcdef0123456789abcdef", 2);
  std::string error;
  ASSERT_EQ(store().m3u_save_playlist(first, error), 1);

  // Five entries against the first list's two: a record count still at 2 shows that none of the
  // refused playlist's entries stayed.
  M3uPlaylist again = playlist(first.guid, 5);
  EXPECT_EQ(store().m3u_save_playlist(again, error), 0);
  EXPECT_EQ(error, "UNIQUE constraint failed: m3u_lists.guid");
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [m3u_lists]"), 1);
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [m3u_records]"), 2);
  EXPECT_EQ(sqlText("SELECT 1 FROM sqlite_master WHERE 0"), "<none>") << "the connection still works";
  // SQLite rejects BEGIN inside an open transaction, so this would fail if the refused save had
  // not ended its own.
  sql("BEGIN");  // no transaction was left open
  sql("COMMIT");
}

TEST_F(PlaylistsTest, OtherFailuresReturnMinusOneWithTheErrorText)
{
  sql("DROP TABLE [m3u_records]");
  M3uPlaylist p = playlist("0123456789abcdef0123456789abcdef", 1);
  std::string error;
  EXPECT_EQ(store().m3u_save_playlist(p, error), -1);
  EXPECT_EQ(error, "no such table: m3u_records");
  // The list table still exists, so its zero rows show that the failed save left no playlist
  // without its entries.
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [m3u_lists]"), 0);
}

TEST_F(PlaylistsTest, DeletingAPlaylistRemovesItsEntries)
{
  M3uPlaylist keep = playlist("11111111111111111111111111111111", 2);
  M3uPlaylist drop = playlist("22222222222222222222222222222222", 3);
  std::string error;
  ASSERT_EQ(store().m3u_save_playlist(keep, error), 1);
  ASSERT_EQ(store().m3u_save_playlist(drop, error), 1);
  EXPECT_TRUE(store().m3u_delete_playlist(drop.guid));
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [m3u_lists]"), 1);
  // The sizes differ so the count tells whose entries went: of 2 + 3 records, the 2 of the kept
  // list remain.
  EXPECT_EQ(sqlInt("SELECT COUNT(*) FROM [m3u_records]"), 2);
  M3uPlaylist loaded;
  ASSERT_TRUE(store().m3u_load_playlist(keep.guid, loaded));
  EXPECT_EQ(loaded.entries.size(), 2u);
}

}  // namespace
