// The network of a Wi-Fi tag joins the preferred networks and becomes the Wi-Fi worker's one
// preferred network.
#include "connectivity/nfctags/nfc_tags.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "boardctl/WiFiEx/wifi_records.h"
#include "connectivity/nfctags/nfc_tag_state.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

#include <utility>

namespace {

// Security and encryption stay unset: the Wi-Fi library finds them when it joins.
PrefferedNet netOf(std::string ssid, std::string key)
{
  PrefferedNet net;
  net.mac_address = "00:00:00:00:00:00";
  net.ssid = std::move(ssid);
  net.key = std::move(key);
  net.security = -1;
  net.encrypt = -1;
  net.bssid_needed = 0;
  return net;
}

// The module's network record holds no more; a longer value would be cut into another network.
bool fitsTheModule(const PrefferedNet& net)
{
  return net.ssid.size() <= WIFI_NET_MAX_SSID && net.key.size() <= WIFI_NET_MAX_KEY;
}

} // namespace

void nfcSaveWifiNetwork()
{
  if (!nfc_board_has_reader()) return;
  std::string ssid;
  std::string key;
  {
    cNfcLock lock;
    ssid = std::exchange(nfc_tag_state().ssid, {});
    key = std::exchange(nfc_tag_state().key, {});
  }
  if (ssid.empty()) return;
  const PrefferedNet net = netOf(std::move(ssid), std::move(key));
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  if (!fitsTheModule(net) || !settings->addPrefferedNet(net, true)) {
    sdlog_error("%s: network of %zu bytes with a key of %zu bytes not saved", "nfcSaveWifiNetwork", net.ssid.size(),
                net.key.size());
    say_plain("MSGID_ERROR_SAVE_WIFI_NET", ePhraseKeyUnbreakable);
    return;
  }
  sdlog_message("%s: saved '%s'", "nfcSaveWifiNetwork", net.ssid.c_str());
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_NETWORK_SAVED");
  phrase.appendString(net.ssid);
  phrase.flush(eSoundProfileNarrator);
  WifiNetConfig config{};
  settings->prefferedNetToWifiNetConfig(net, reinterpret_cast<unsigned char*>(&config));
  wifiSetPrefferedList({config}, true);
}
