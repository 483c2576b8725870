/*
 * Turns the test card's ini text into an OtkIni and writes a default file where there is none.
 * Loading reads the file as wide text, converts it to UTF-8 and parses it over the values the
 * caller has set. The caller therefore fills in the built-in network first: a [wifi] section may
 * replace only part of it, and a new file is written from it.
 */
#include "connectivity/otk/otk_ini.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cp1251_convert.h"
#include "app/text/text_file_reader.h"
#include "app/win32any/io_path.h"
#include "app/win32any/win_files.h"
#include "connectivity/otk/otk_card.h"
#include "connectivity/wifi/wifi_names.h"

// The text is UTF-8 already; the library needs no converter of its own.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <fstream>

namespace {

constexpr const char* kNotSet = "NOT SET";

unsigned volumeValue(const CSimpleIniA& ini, const char* key)
{
  const long value = ini.GetLongValue("common", key, kOtkDefaultVolume);
  // Clamped while still signed: 40 gives 24 and -3 gives 0, whereas -3 made unsigned first would
  // be a huge number and end at 24.
  return static_cast<unsigned>(std::clamp<long>(value, 0, kOtkDefaultVolume));
}

void readWifi(const CSimpleIniA& ini, PrefferedNet& net)
{
  // The size is -1 for a missing section and 0 for an empty one, and both leave the network whole.
  // Past this line a missing SSID or key keeps its old value, but the two types are replaced even
  // when their keys are missing.
  if (ini.GetSectionSize("wifi") <= 0) return;
  net.ssid = ini.GetValue("wifi", "ssid", net.ssid.c_str());
  net.key = ini.GetValue("wifi", "key", net.key.c_str());
  net.encrypt = wifiEncryptionFromString(ini.GetValue("wifi", "encrypt", nullptr));
  net.security = wifiSecurityFromString(ini.GetValue("wifi", "security", nullptr));
}

bool writeFile(const char* devicePath, const std::string& text)
{
  std::string hostPath;
  if (!io_host_path(devicePath, hostPath)) return false;
  std::ofstream file(hostPath, std::ios::binary | std::ios::trunc);
  file.write(text.data(), static_cast<std::streamsize>(text.size()));
  // A failed open sets the stream's fail bit, so it is reported here without a check of its own.
  return file.good();
}

}  // namespace

void OtkDefaultTestNet(PrefferedNet& net)
{
  cSettingsRuntime* settings = cSettingsRuntime::getInstance(true);
  net = PrefferedNet();
  net.mac_address = "00:00:00:00:00:00";
  net.ssid = settings->getString("otk_wifi_ssid", "dlink");
  net.key = settings->getString("otk_wifi_key", "brindleho7315");
}

bool otkIniDisabled(const OtkIni& ini) { return ini.otkDisabled == "true"; }

bool otkIniParse(const std::string& utf8, OtkIni& ini)
{
  CSimpleIniA file(true, false, false);
  if (file.LoadData(utf8.data(), utf8.size()) < 0) {
    sdlog_error("otkIniParse: the INI library refused the text (%zu bytes)", utf8.size());
    return false;
  }
  // Missing volumes and names get fixed defaults, not the values already in ini; only the network
  // can keep what the caller put there.
  ini.soundVolume1 = volumeValue(file, "sound_volume1");
  ini.soundVolume2 = volumeValue(file, "sound_volume2");
  readWifi(file, ini.net);
  ini.usbFileToPlay = file.GetValue("usb_test", "usbfile_to_play", "1.MP3");
  ini.otkDisabled = file.GetValue("common", "otk_disabled", "false");
  ini.batteryLogFile = file.GetValue("battery_test", "logfile", "");
  return true;
}

bool otkIniRead(const char* devicePath, OtkIni& ini)
{
  std::wstring text;
  if (!read_text_file_wide(text, devicePath)) return false;
  return otkIniParse(wstring_to_utf8(text), ini);
}

bool otkIniFormatDefaults(const PrefferedNet& net, std::string& out)
{
  CSimpleIniA file(true, false, false);
  const bool ok =
      file.SetLongValue("common", "sound_volume1", kOtkDefaultVolume,
                        "# Громкость сразу после загрузки OS: sound_volume1") >= 0 &&
      file.SetLongValue("common", "sound_volume2", kOtkDefaultVolume,
                        "# Громкость, начиная с теста клавиатуры: sound_volume2") >= 0 &&
      file.SetValue("wifi", "ssid", net.ssid.c_str()) >= 0 && file.SetValue("wifi", "key", net.key.c_str()) >= 0 &&
      file.SetValue("wifi", "encrypt", kNotSet) >= 0 && file.SetValue("wifi", "security", kNotSet) >= 0 &&
      file.SetValue("usb_test", "usbfile_to_play", "1.MP3") >= 0 &&
      file.SetValue("common", "otk_disabled", "false") >= 0 && file.SetValue("battery_test", "logfile", "") >= 0;
  if (!ok) return false;
  // Save appends to the string, so any old text has to go first.
  out.clear();
  return file.Save(out, true) >= 0;
}

eOtkIniLoad otkIniLoad(OtkIni& ini)
{
  if (win_path_exists(kOtkIniPath)) {
    if (otkIniRead(kOtkIniPath, ini)) return eOtkIniLoaded;
    sdlog_error("otkIniLoad: %s could not be read", kOtkIniPath);
    // The file on the card is left as it is; defaults are written only when there is none.
    return eOtkIniUnreadable;
  }
  std::string text;
  if (!otkIniFormatDefaults(ini.net, text) || !writeFile(kOtkIniPath, text))
    sdlog_error("otkIniLoad: %s could not be written", kOtkIniPath);
  // Only the volumes are set here. The rest of ini stays as the caller passed it, and the result
  // is the same when the write failed.
  ini.soundVolume1 = kOtkDefaultVolume;
  ini.soundVolume2 = kOtkDefaultVolume;
  return eOtkIniCreated;
}
