// Reads arbitrary bytes as "/External Card/OTK/otk.ini" and checks what the test relies on: the
// volumes stay in the codec's range, security and encryption are known codes or not set, and the
// defaults file written for the network read gives that network back.
#include "connectivity/otk/otk_card.h"
#include "connectivity/otk/otk_ini.h"
#include "fuzz/fuzz_support.h"
#include "testsupport/cTempDeviceRoot.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace {

const cTempDeviceRoot& deviceRoot()
{
  static const cTempDeviceRoot root;
  static const bool prepared = [] {
    root.makeDir(kOtkFolder);
    return true;
  }();
  (void)prepared;
  return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const cTempDeviceRoot& root = deviceRoot();
  std::ofstream(root.hostPath(kOtkIniPath), std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  OtkIni ini;
  ini.net.ssid = "dlink";
  ini.net.key = "brindleho7315";
  if (!otkIniRead(kOtkIniPath, ini)) return 0;
  fuzz_check(ini.soundVolume1 <= kOtkDefaultVolume && ini.soundVolume2 <= kOtkDefaultVolume);
  fuzz_check(ini.net.security >= -1 && ini.net.security <= 6);
  fuzz_check(ini.net.encrypt >= -1 && ini.net.encrypt <= 3);
  // A card written for the network read gives that network back, with the other defaults.
  std::string text;
  fuzz_check(otkIniFormatDefaults(ini.net, text));
  fuzz_check(text.rfind("\xEF\xBB\xBF", 0) == 0);
  OtkIni again;
  fuzz_check(otkIniParse(text.substr(3), again));
  fuzz_check(again.net.ssid == ini.net.ssid && again.net.key == ini.net.key);
  fuzz_check(again.net.security == -1 && again.net.encrypt == -1 && !otkIniDisabled(again));
  fuzz_check(again.soundVolume1 == kOtkDefaultVolume && again.usbFileToPlay == "1.MP3");
  return 0;
}
