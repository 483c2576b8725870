// The settings store reads BSSIDs through the Wi-Fi layer, as start-up installs it; tests that
// store or join networks bound to an access point install the same parser for their lifetime.
#pragma once

#include "app/settings/PrefferedNet.h"
#include "app/settings/settings_hooks.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"

#include <algorithm>
#include <iterator>

class cBssidParserInstalled {
public:
  cBssidParserInstalled()
  {
    SettingsHooks hooks;
    hooks.parseBssid = [](const std::string& mac, unsigned char bssid[6]) {
      WifiNetConfig config{};
      PrefferedNet net;
      net.mac_address = mac;
      const bool ok = wifiParseBssid(config, net);
      std::copy(std::begin(config.bssid), std::end(config.bssid), bssid);
      return ok;
    };
    m_saved = settings_hooks_install(std::move(hooks));
  }
  ~cBssidParserInstalled() { settings_hooks_install(std::move(m_saved)); }
  cBssidParserInstalled(const cBssidParserInstalled&) = delete;
  cBssidParserInstalled& operator=(const cBssidParserInstalled&) = delete;

private:
  SettingsHooks m_saved;
};
