// The preferred Wi-Fi networks of the Wi-Fi connector, one row per SSID in [wifi_preffered].
// Network keys are stored as the table holds them but never written to the log.
#include "app/settings/cSettingsRuntime.h"

#include "app/log/sdlog.h"
#include "app/settings/settings_hooks.h"
#include "app/settings/settings_sql.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_hooks.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <algorithm>
#include <cstring>
#include <ctime>

namespace {

// Stores the value low byte first whatever the byte order of the machine: 300 (0x12C) becomes 2C
// 01 00 00. Four bytes from offset on must belong to config.
void putWord(unsigned char* config, size_t offset, uint32_t value)
{
  for (int i = 0; i < 4; ++i) config[offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

void logNet(int index, const PrefferedNet& net)
{
  sdlog_warning("\tnet[%d] ssid='%s' security='%s' (%d) encryption='%s' (%d) MAC '%s'", index, net.ssid.c_str(),
                wifi_security_name(net.security), net.security, wifi_encrypt_name(net.encrypt), net.encrypt,
                net.mac_address.c_str());
}

}  // namespace

// Gives the networks with the latest connection first. An error returns false with the rows read
// before it still in nets and their BSSID flags not checked.
bool cSettingsRuntime::readPrefferedNets(std::vector<PrefferedNet>& nets)
{
  nets.clear();
  try {
    Kompex::SQLiteStatement statement(database()->getDatabase());
    statement.Prepare("SELECT [ssid],[security],[encrypt],[key],[last_connected],[mac_address],[bssid_needed] "
                      "FROM [wifi_preffered] ORDER BY [last_connected] DESC");
    while (statement.FetchRow()) {
      PrefferedNet net;
      net.ssid = statement.GetColumnString(0);
      // A row without an SSID is passed over and uses up no index in the log.
      if (net.ssid.empty()) continue;
      net.security = statement.GetColumnInt(1);
      net.encrypt = statement.GetColumnInt(2);
      net.key = statement.GetColumnString(3);
      net.last_connected = statement.GetColumnInt64(4);
      net.mac_address = statement.GetColumnString(5);
      net.bssid_needed = statement.GetColumnInt(6) != 0 ? 1 : 0;
      logNet(static_cast<int>(nets.size()), net);
      nets.push_back(net);
    }
  } catch (const Kompex::SQLiteException& e) {
    db_error_log("cSettingsRuntime::readPrefferedNets", "cSettings", __LINE__, e.GetReport());
    return false;
  }
  // Runs after the try block, when the SELECT statement is already destroyed, because the repair
  // writes to the same table.
  _fixBssidFlags(nets);
  return true;
}

void cSettingsRuntime::_fixBssidFlags(std::vector<PrefferedNet>& nets)
{
  for (PrefferedNet& net : nets) {
    if (!net.bssid_needed) continue;
    unsigned char bssid[6];
    // Only eBssidZero counts as a bad MAC; a test for "not eBssidValid" would also clear the flags
    // while no parser is installed.
    if (settings_hook_parse_bssid(net.mac_address, bssid) != eBssidZero) continue;
    // Cleared before the save, so that addPrefferedNet writes 0 and has no MAC to parse again.
    net.bssid_needed = 0;
    addPrefferedNet(net, true);
  }
}

// Writes the network as one row in place of the one with the same SSID. stampNow puts the present
// time in last_connected, which readPrefferedNets sorts by; otherwise the caller's value is kept.
// net itself stays unchanged, even when the zero-MAC check drops the flag from the stored row.
bool cSettingsRuntime::addPrefferedNet(const PrefferedNet& net, bool stampNow)
{
  unsigned bssidNeeded = net.bssid_needed ? 1 : 0;
  if (bssidNeeded) {
    unsigned char bssid[6];
    if (settings_hook_parse_bssid(net.mac_address, bssid) == eBssidZero) {
      sdlog_warning("%s: zero mac address with bssid_need set!", "cSettingsRuntime::addPrefferedNet");
      bssidNeeded = 0;
    }
  }
  const int64_t lastConnected = stampNow ? static_cast<int64_t>(std::time(nullptr)) : net.last_connected;
  sdlog_message("addPrefferedNet: save to db: ssid='%s', security='%s'(%d), encryption='%s'(%d), key='***'(%zu bytes)",
                net.ssid.c_str(), wifi_security_name(net.security), net.security, wifi_encrypt_name(net.encrypt),
                net.encrypt, net.key.size());
  return settings_run_recorded(
      database(), "cSettingsRuntime::addPrefferedNet",
      "INSERT OR REPLACE INTO [wifi_preffered] ([ssid],[security],[encrypt],[key],[last_connected],[mac_address],"
      "[bssid_needed]) VALUES(?,?,?,?,?,?,?)",
      {net.ssid, int64_t{net.security}, int64_t{net.encrypt}, net.key, lastConnected, net.mac_address,
       int64_t{bssidNeeded}});
}

// Goes by the SSID alone and ignores the other fields of net. An SSID that is not stored still
// returns true, as a DELETE of no rows is no error.
bool cSettingsRuntime::removePrefferedNet(const PrefferedNet& net)
{
  sdlog_message("removePrefferedNet: remove all nets ssid='%s' from db", net.ssid.c_str());
  return settings_run_recorded(database(), "cSettingsRuntime::removePrefferedNet",
                               "DELETE FROM [wifi_preffered] WHERE [ssid]=?", {net.ssid});
}

bool cSettingsRuntime::cleanPrefferedNets()
{
  sdlog_message("cleanPrefferedNets: remove all nets from db");
  return settings_run_recorded(database(), "cSettingsRuntime::cleanPrefferedNets", "DELETE FROM [wifi_preffered]");
}

// Builds the fixed-size record of a network; config must have room for WIFI_NET_CONFIG_SIZE bytes.
// The result is true even when the SSID or key was cut.
bool cSettingsRuntime::prefferedNetToWifiNetConfig(const PrefferedNet& net, unsigned char* config)
{
  // What the copies below don't reach stays zero, so a short SSID or key is padded with zeros.
  std::memset(config, 0, WIFI_NET_CONFIG_SIZE);
  settings_hook_parse_bssid(net.mac_address, config + WIFI_NET_CONFIG_BSSID);
  config[WIFI_NET_CONFIG_BSSID_NEEDED] = net.bssid_needed ? 1 : 0;
  // The cut length goes into the length word and the copy alike, so the two agree.
  const size_t ssidLength = std::min(net.ssid.size(), WIFI_NET_MAX_SSID);
  putWord(config, WIFI_NET_CONFIG_SSID_LENGTH, static_cast<uint32_t>(ssidLength));
  std::memcpy(config + WIFI_NET_CONFIG_SSID, net.ssid.data(), ssidLength);
  putWord(config, WIFI_NET_CONFIG_SECURITY, static_cast<uint32_t>(net.security));
  putWord(config, WIFI_NET_CONFIG_ENCRYPT, static_cast<uint32_t>(net.encrypt));
  // Unlike the SSID, the key gets no length word; what goes beyond WIFI_NET_MAX_KEY is dropped.
  std::memcpy(config + WIFI_NET_CONFIG_KEY, net.key.data(), std::min(net.key.size(), WIFI_NET_MAX_KEY));
  return true;
}
