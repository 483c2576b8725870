// The exchange of stored networks with "/External Card/wifi.ini", and the import of online
// library servers from a removable medium.
#include "connectivity/qvwifi/qvwifi.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "app/win32any/plain_files.h"
#include "connectivity/qvwifi/wifi_ini.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/media/cMedia.h"
#include "storage/win32any/path_utils.h"

#include <string>

namespace {

constexpr const char* kCardRoot = "/External Card";
constexpr const char* kWifiIni = "/External Card/wifi.ini";

const char* const kFoundForms[3] = {"MSGID_FOUND_F1", "MSGID_FOUND_F2", "MSGID_FOUND_F3"};
const char* const kNetForms[3] = {"MSGID_NET1", "MSGID_NET2", "MSGID_NET3"};

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

// A card that is not there says so; other failures of the check are reported as file errors.
// The media list is refreshed first: the card may have been changed while the device ran.
bool externalCardPresent()
{
  cMedia::_enumMedias(true, true, true, true, true);
  if (is_directory_a(kCardRoot, eIoReportQuietMissing, true)) return true;
  SayMessageOrSignal("MSGID_NO_EXTERNAL_CARD", true);
  return false;
}

// The network as the worker takes it. The file names no access point, so a "bssid_need" from
// it cannot bind the join (the store clears the flag the same way).
WifiNetConfig toConfig(const PrefferedNet& net)
{
  WifiNetConfig config{};
  settings().prefferedNetToWifiNetConfig(net, reinterpret_cast<unsigned char*>(&config));
  config.bssidRequired = 0;
  return config;
}

void importNetwork(const WifiIniNetwork& entry, std::vector<WifiNetConfig>& list)
{
  const PrefferedNet& net = entry.net;
  if (entry.verdict == eWifiIniLongKey) {
    sdlog_warning("wifiImportIni: [%s] key of %zu bytes is too long, skipped", entry.section.c_str(), net.key.size());
    SayMessageOrSignal("MSGID_WIFI_CHECK_PASS", true);
    return;
  }
  if (entry.verdict == eWifiIniLongSsid) {
    sdlog_warning("wifiImportIni: [%s] ssid of %zu bytes is too long, skipped", entry.section.c_str(),
                  net.ssid.size());
    SayMessageOrSignal("MSGID_WIFI_CHECK_SSID", true);
    return;
  }
  sdlog_message("wifiImportIni: [%s] ssid='%s' security=%d encryption=%d bssid_need=%d key=***(%zu bytes)",
                entry.section.c_str(), net.ssid.c_str(), net.security, net.encrypt, net.bssid_needed, net.key.size());
  list.push_back(toConfig(net));
  if (!settings().addPrefferedNet(net, false)) sdlog_error("wifiImportIni: storing [%s] failed", entry.section.c_str());
  settings().flush();
}

void sayCount(size_t count)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(static_cast<int>(count), eGenderFeminine, kFoundForms, kNetForms);
  phrase.flush(eSoundProfileNarrator);
}

// On the card whole before the user hears it is done.
bool writeFile(const char* devicePath, const std::string& text)
{
  if (write_string_to_file(text, "%s", devicePath)) return true;
  sdlog_error("wifiExportIni: cannot write '%s'", devicePath);
  return false;
}

}  // namespace

void wifiImportIni()
{
  if (!externalCardPresent()) return;
  WifiIniContent content;
  if (!wifiIniRead(kWifiIni, content)) {
    SayMessageOrSignal("MSGID_NO_WIFI_INI", true);
    return;
  }
  std::vector<WifiNetConfig> list;
  for (const WifiIniNetwork& entry : content.networks) importNetwork(entry, list);
  wifiSetPrefferedList(list, true);
  sayCount(content.sections);
  SayMessageOrSignal("MSGID_DONE", true);
}

void wifiExportIni()
{
  if (!externalCardPresent()) return;
  std::vector<PrefferedNet> nets;
  if (!settings().readPrefferedNets(nets)) return;
  if (nets.empty()) {
    PrefferedNet example;
    example.ssid = "MY_WIFI";
    example.key = "MY_PASSWORD";
    nets.push_back(example);
  }
  std::string text;
  if (!wifiIniFormat(nets, text)) {
    say_plain("MSGID_ERROR", ePhraseKeyUnbreakable);
    return;
  }
  // A file that was not written is a failure, not "done".
  SayMessageOrSignal(writeFile(kWifiIni, text) ? "MSGID_DONE" : "MSGID_ERROR", true);
}

bool onlineSettingsImport(int, void*)
{
  if (AskConfirmWillBe("MSGID_SETTINGSINI_IMP") == 0) return true;
  cMedia* medium = cMedia::findFirstRemovable(true, false, true);
  if (medium == nullptr) medium = cMedia::findFirstRemovable(false, true, false);
  if (medium == nullptr) {
    SayMessageOrSignal("MSGID_NO_EXTERNAL_CARD", true);
    return false;
  }
  const std::string ini = path_add_slash(medium->getRoot()) + "OnlineSetting.ini";
  const bool imported = cCompexDbWrapper::getInstance()->append_online_setting(ini, false);
  SayMessageOrSignal(imported ? "MSGID_DONE" : "MSGID_ERROR", true);
  return true;
}

bool wifiImportConfirm(int, void*)
{
  if (AskConfirmWillBe("MSGID_WIFI_IMPORT") != 0) wifiImportIni();
  return true;
}

bool wifiExportConfirm(int, void*)
{
  if (AskConfirmWillBe("MSGID_WIFI_EXPORT") != 0) wifiExportIni();
  return true;
}
