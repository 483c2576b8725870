// Reads arbitrary bytes as "/External Card/wifi.ini" and checks what the import relies on:
// the networks are the numbered sections among all sections, listed in name order ignoring
// case, and a network is taken only within the key and SSID limits of the module's record.
#include "connectivity/qvwifi/wifi_ini.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <strings.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>

namespace {

const char* const kIniPath = "/External Card/wifi.ini";

const cTempDeviceRoot& deviceRoot()
{
  static const cTempDeviceRoot root;
  static const bool prepared = [] {
    root.makeDir("/External Card");
    return true;
  }();
  (void)prepared;
  return root;
}

void checkNetwork(const WifiIniNetwork& entry)
{
  unsigned number = 0;
  fuzz_check(std::sscanf(entry.section.c_str(), "WIFI_NETWORK_%u", &number) == 1);
  const PrefferedNet& net = entry.net;
  fuzz_check(net.security >= -1 && net.security <= 6);
  fuzz_check(net.encrypt >= -1 && net.encrypt <= 3);
  fuzz_check(net.bssid_needed <= 1);
  if (entry.verdict == eWifiIniTaken) fuzz_check(net.key.size() <= 64 && net.ssid.size() <= 32);
  if (entry.verdict == eWifiIniLongKey) fuzz_check(net.key.size() > 64);
  if (entry.verdict == eWifiIniLongSsid) fuzz_check(net.key.size() <= 64 && net.ssid.size() > 32);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const cTempDeviceRoot& root = deviceRoot();
  std::ofstream(root.hostPath(kIniPath), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  WifiIniContent content;
  if (!wifiIniRead(kIniPath, content)) return 0;
  fuzz_check(content.networks.size() <= content.sections);
  for (size_t i = 0; i < content.networks.size(); ++i) {
    checkNetwork(content.networks[i]);
    if (i > 0)
      fuzz_check(strcasecmp(content.networks[i - 1].section.c_str(), content.networks[i].section.c_str()) <= 0);
  }
  std::vector<PrefferedNet> nets;
  for (const WifiIniNetwork& entry : content.networks) nets.push_back(entry.net);
  std::string text;
  fuzz_check(wifiIniFormat(nets, text));
  return 0;
}
