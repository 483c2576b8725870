/*
 * Turns INI text into a list of Wi-Fi networks and a list of networks back into INI text. A file
 * is first tried as UTF-8 without a signature and otherwise goes to the general text reader; both
 * ways end in wifiIniParse, which hands the text to the INI library as UTF-8. Numbered sections
 * become entries in name order, and values over the limits are marked with a verdict instead of
 * being dropped, so a caller has to check it. Writing numbers the sections from 0 in the order
 * given.
 */
#include "connectivity/qvwifi/wifi_ini.h"

#include "app/log/sdlog.h"
#include "app/text/cp1251_convert.h"
#include "app/text/text_file_reader.h"
#include "app/text/utf8_coder.h"
#include "app/win32any/io_path.h"
#include "connectivity/wifi/wifi_names.h"

// The text is UTF-8 already; the library needs no converter of its own.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <strings.h>

namespace {

constexpr size_t kMaxKeyBytes = 64;
constexpr size_t kMaxSsidBytes = 32;

// The prefix must match in case, and a number has to follow it: WIFI_NETWORK_x converts nothing
// and is refused. Text behind the number is not looked at.
bool isNetworkSection(const char* name)
{
  unsigned number = 0;
  return std::sscanf(name, "WIFI_NETWORK_%u", &number) == 1;
}

WifiIniNetwork readNetwork(const CSimpleIniA& ini, const char* section)
{
  WifiIniNetwork entry;
  entry.section = section;
  PrefferedNet& net = entry.net;
  // The file names no access point: the network carries the zero BSSID.
  net.mac_address = "00:00:00:00:00:00";
  // A missing ssid or key becomes an empty string, which fits the limits and is taken.
  net.ssid = ini.GetValue(section, "ssid", "");
  net.key = ini.GetValue(section, "key", "");
  net.security = wifiSecurityFromString(ini.GetValue(section, "security", nullptr));
  net.encrypt = wifiEncryptionFromString(ini.GetValue(section, "encryption", nullptr));
  net.bssid_needed = ini.GetLongValue(section, "bssid_need", 0) != 0 ? 1 : 0;
  // Sizes are in UTF-8 bytes, so 17 Cyrillic letters make 34 and exceed the 32 of an SSID. The key
  // is tested first and its verdict hides that of the SSID.
  if (net.key.size() > kMaxKeyBytes)
    entry.verdict = eWifiIniLongKey;
  else if (net.ssid.size() > kMaxSsidBytes)
    entry.verdict = eWifiIniLongSsid;
  return entry;
}

bool hasSignature(const std::string& bytes)
{
  // The UTF-16 marks of both byte orders and the UTF-8 one; rfind from position 0 compares only
  // the start.
  return bytes.rfind("\xFF\xFE", 0) == 0 || bytes.rfind("\xFE\xFF", 0) == 0 || bytes.rfind("\xEF\xBB\xBF", 0) == 0;
}

// Editors today save UTF-8 without a signature; read as Windows-1251, every Cyrillic SSID in
// such a file would become another one. Text that decodes as UTF-8 and has at least one
// multi-byte character is taken as UTF-8; anything else goes the signature way.
bool decodeUnsignedUtf8(const std::string& bytes, std::wstring& out)
{
  if (hasSignature(bytes)) return false;
  std::wstring text;
  bool multiByte = false;
  for (size_t pos = 0; pos < bytes.size();) {
    const Utf8Step step = utf8_decode_step(bytes, pos);
    if (step.kind != eUtf8Char) return false;
    multiByte = multiByte || step.next - pos > 1;
    text += step.unit;
    pos = step.next;
  }
  // Plain ASCII reads the same in UTF-8 and Windows-1251, so the other way loses nothing. out is
  // written only on success.
  if (!multiByte) return false;
  out = std::move(text);
  return true;
}

bool readBytes(const char* devicePath, std::string& bytes)
{
  std::string hostPath;
  if (!io_host_path(devicePath, hostPath)) return false;
  std::ifstream file(hostPath, std::ios::binary);
  if (!file) return false;
  bytes.assign(std::istreambuf_iterator<char>(file), {});
  return !file.bad();
}

}  // namespace

bool wifiIniParse(const std::wstring& text, WifiIniContent& out)
{
  // Emptied first, so a refused text leaves no networks of an earlier call behind.
  out = WifiIniContent();
  CSimpleIniA ini(true, false, false);
  const std::string utf8 = wstring_to_utf8(text);
  if (ini.LoadData(utf8.data(), utf8.size()) < 0) {
    sdlog_error("wifiIniParse: the INI library refused the text (%zu bytes)", utf8.size());
    return false;
  }
  CSimpleIniA::TNamesDepend sections;
  ini.GetAllSections(sections);
  out.sections = sections.size();
  // These pointers belong to the INI object, so they are used only while it lives.
  std::vector<const char*> names;
  for (const auto& section : sections)
    if (isNetworkSection(section.pItem)) names.push_back(section.pItem);
  std::sort(names.begin(), names.end(), [](const char* a, const char* b) { return strcasecmp(a, b) < 0; });
  for (const char* name : names) out.networks.push_back(readNetwork(ini, name));
  return true;
}

bool wifiIniRead(const char* devicePath, WifiIniContent& out)
{
  std::string bytes;
  std::wstring text;
  // A file that cannot be read here falls through to the text reader as well, which then decides
  // about failure.
  if (readBytes(devicePath, bytes) && decodeUnsignedUtf8(bytes, text)) return wifiIniParse(text, out);
  if (!read_text_file_wide(text, devicePath)) return false;
  return wifiIniParse(text, out);
}

bool wifiIniFormat(const std::vector<PrefferedNet>& nets, std::string& out)
{
  CSimpleIniA ini(true, false, false);
  for (size_t i = 0; i < nets.size(); ++i) {
    const PrefferedNet& net = nets[i];
    const std::string section = "WIFI_NETWORK_" + std::to_string(i);
    // Set before the ssid, which puts the key first in the saved section. Open networks get no key
    // line; unknown security does.
    if (net.security != 0 && ini.SetValue(section.c_str(), "key", net.key.c_str()) < 0) return false;
    if (ini.SetValue(section.c_str(), "ssid", net.ssid.c_str()) < 0) return false;
  }
  out.clear();
  // The second argument asks for the UTF-8 signature, by which a later read recognises the
  // encoding even when the text is all ASCII.
  return ini.Save(out, true) >= 0;
}
