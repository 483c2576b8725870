/*
 * Translates between Wi-Fi records and the structures of the Windows CE wireless service. Going
 * in, a BSSID list is walked item by item and each network's security is worked out from its
 * information elements. Going out, a chosen network becomes a WZC_WLAN_CONFIG in two steps:
 * wzc_network_of() fills in the SSID and modes, then InterpretEncryptionKeyValue() adds the key.
 * That order matters, because the WPA key is derived from the SSID already in the structure.
 */
#include "boardctl/WiFiEx/wzc_security.h"

#include "boardctl/log/boardlog.h"
#include "platform/dynlib/crypto_api.h"
#include "platform/wzc/ndisuio.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>

namespace {

// Counted from the start of the data, fixed part included; an element that reaches beyond it ends
// the walk.
constexpr size_t kElementWalkLimit = 500;
constexpr uint8_t kRsnElement = 48;
constexpr uint8_t kVendorElement = 221;
constexpr uint8_t kRsnOui[3] = {0x00, 0x0F, 0xAC};
constexpr uint8_t kWpaOui[3] = {0x00, 0x50, 0xF2};
constexpr uint8_t kSuiteTkip = 2;
constexpr uint8_t kSuiteCcmp = 4;
constexpr uint8_t kSuiteWep104 = 5;

// Gathered over all the elements of one network, so a CCMP suite in either the RSN or the WPA
// element is enough to set ccmp.
struct sCiphers {
  bool any = false;
  bool ccmp = false;
};

// Reads the pairwise suites of an RSN or WPA body that starts at its version field.
void readPairwise(const uint8_t* body, size_t length, const uint8_t (&oui)[3], bool wep104, sCiphers& ciphers)
{
  // version (2), group suite (4), pairwise count (2), then the suites
  if (length < 8) return;
  // The count is little-endian and comes from the air, so the loop also checks each suite against
  // the length: 12 bytes hold one suite, even if the count says 2.
  const size_t count = body[6] | (body[7] << 8);
  for (size_t i = 0; i < count && 8 + 4 * i + 4 <= length; ++i) {
    const uint8_t* suite = body + 8 + 4 * i;
    if (std::memcmp(suite, oui, 3) != 0) continue;
    if (suite[3] == kSuiteTkip || suite[3] == kSuiteCcmp || (wep104 && suite[3] == kSuiteWep104)) {
      ciphers.any = true;
      ciphers.ccmp = ciphers.ccmp || suite[3] == kSuiteCcmp;
    }
  }
}

// Open and unknown security both become open authentication.
DWORD authenticationOf(int32_t security)
{
  switch (security) {
  case WIFI_SECURITY_SHARED:
    return Ndis802_11AuthModeShared;
  case WIFI_SECURITY_WPA_PSK:
    return Ndis802_11AuthModeWPAPSK;
  case WIFI_SECURITY_WPA_NONE:
    return Ndis802_11AuthModeWPANone;
  case WIFI_SECURITY_WPA:
    return Ndis802_11AuthModeWPA;
  case WIFI_SECURITY_WPA2:
    return Ndis802_11AuthModeWPA2;
  case WIFI_SECURITY_WPA2_PSK:
    return Ndis802_11AuthModeWPA2PSK;
  default:
    return Ndis802_11AuthModeOpen;
  }
}

DWORD privacyOf(int32_t encryption)
{
  switch (encryption) {
  case WIFI_ENCRYPTION_WEP:
    return Ndis802_11WEPEnabled;
  case WIFI_ENCRYPTION_TKIP:
    return Ndis802_11Encryption2Enabled;
  case WIFI_ENCRYPTION_AES:
    return Ndis802_11Encryption3Enabled;
  default:
    return Ndis802_11WEPDisabled;
  }
}

int hexValue(char c)
{
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Parses "index/key", with the index from 1 to 4 stored as 0 to 3. "1/abcde" gives index 0 and
// five text bytes; "2/0x0102030405" gives index 1 and the bytes 1 to 5.
eWzcKey takeWepKey(WZC_WLAN_CONFIG& network, std::string_view text)
{
  if (text.size() < 2 || text[0] < '1' || text[0] > '4' || text[1] != '/') return eWzcKeyBadIndex;
  network.KeyIndex = static_cast<DWORD>(text[0] - '1');
  const std::string_view key = text.substr(2);
  // Length alone marks a text key. Hex keys are 12 or 28 characters with their prefix, so the two
  // forms cannot be confused.
  if (key.size() == 5 || key.size() == 13) {
    std::memcpy(network.KeyMaterial, key.data(), key.size());
    network.KeyLength = static_cast<DWORD>(key.size());
    return eWzcKeyOk;
  }
  const bool hexPrefix = key.size() > 2 && key[0] == '0' && (key[1] == 'x' || key[1] == 'X');
  // Without the prefix this stays empty and fails the length check below. Both accepted lengths
  // are even, so the loop can read digits in pairs.
  const std::string_view digits = hexPrefix ? key.substr(2) : std::string_view();
  if (digits.size() != 10 && digits.size() != 26) return eWzcKeyBadValue;
  for (size_t i = 0; i < digits.size(); i += 2) {
    const int high = hexValue(digits[i]);
    const int low = hexValue(digits[i + 1]);
    if (high < 0 || low < 0) return eWzcKeyBadValue;
    network.KeyMaterial[i / 2] = static_cast<uint8_t>(high << 4 | low);
  }
  network.KeyLength = static_cast<DWORD>(digits.size() / 2);
  network.dwCtlFlags |= WZCCTL_WEPK_XFORMAT;
  return eWzcKeyOk;
}

}  // namespace

// Works in two stages: collect the privacy bit, the RSN and WPA elements and their ciphers, then
// choose one security and encryption pair. Privacy with an RSN element offering CCMP gives
// WPA2-PSK and AES; privacy with neither element gives shared and WEP.
sWzcSecurity ExtractSecurityModeEx(const uint8_t* ies, size_t ieLength, int cardKind)
{
  bool privacy = false;
  bool wpa = false;
  bool wpa2 = false;
  sCiphers ciphers;
  if (ies != nullptr && ieLength >= NDIS_FIXED_IES) {
    privacy = (ies[NDIS_CAPABILITIES_OFFSET] & 0x10) != 0;
    const size_t end = std::min(ieLength, kElementWalkLimit);
    size_t at = NDIS_FIXED_IES;
    while (at + 2 <= end) {
      const uint8_t id = ies[at];
      const size_t length = ies[at + 1];
      // An element that claims more bytes than remain ends the walk; what was found before it
      // still counts.
      if (at + 2 + length > end) break;
      const uint8_t* body = ies + at + 2;
      if (id == kRsnElement) {
        wpa2 = true;
        readPairwise(body, length, kRsnOui, true, ciphers);
      } else if (id == kVendorElement && length >= 4 && std::memcmp(body, kWpaOui, 3) == 0 && body[3] == 1) {
        wpa = true;
        // Skips the OUI and type byte, so the body starts at the version field as in an RSN
        // element.
        readPairwise(body + 4, length - 4, kWpaOui, false, ciphers);
      }
      at += 2 + length;
    }
  }
  // For this card kind, a network showing no sign of protection is reported as WPA2-PSK with AES
  // instead of open.
  if (!privacy && !wpa && !wpa2 && cardKind == 1) return {WIFI_SECURITY_WPA2_PSK, WIFI_ENCRYPTION_AES};
  sWzcSecurity result{WIFI_SECURITY_OPEN, WIFI_ENCRYPTION_NONE};
  // WPA2 is tested first, so a network offering both WPA and WPA2 is reported as WPA2-PSK.
  if (wpa2 && (privacy || wpa)) {
    result.security = WIFI_SECURITY_WPA2_PSK;
  } else if (privacy && wpa) {
    result.security = WIFI_SECURITY_WPA_PSK;
  } else if (privacy && !wpa2) {
    return {WIFI_SECURITY_SHARED, WIFI_ENCRYPTION_WEP};
  }
  if (ciphers.any) result.encryption = ciphers.ccmp ? WIFI_ENCRYPTION_AES : WIFI_ENCRYPTION_TKIP;
  return result;
}

// Items vary in size, so each one's Length leads to the next. The result is the count word from
// the list, which can exceed the number of records when the data ends early.
uint32_t wzc_convert_bssid_list(const uint8_t* bytes, size_t size, int cardKind, std::vector<WifiScanRecord>& records)
{
  records.clear();
  if (bytes == nullptr || size < 4) return 0;
  uint32_t count = 0;
  std::memcpy(&count, bytes, 4);
  size_t at = 4;
  for (uint32_t i = 0; i < count && at + sizeof(NDIS_WLAN_BSSID_EX_HEAD) <= size; ++i) {
    NDIS_WLAN_BSSID_EX_HEAD head;
    std::memcpy(&head, bytes + at, sizeof head);
    // A Length below the header size could keep the walk from advancing and would make the
    // subtraction for ieLength wrap; one beyond the remaining bytes would read past the buffer.
    if (head.Length < sizeof head || head.Length > size - at) break;
    WifiScanRecord record{};
    std::memcpy(record.bssid, head.MacAddress, sizeof record.bssid);
    record.ssidLength = std::min<uint32_t>(head.SsidLength, WIFI_SSID_MAX);
    std::memcpy(record.ssid, head.Ssid, sizeof record.ssid);
    record.privacy = head.Privacy != 0 ? 1 : 0;
    record.rssi = head.Rssi;
    // The elements may not run past their own item, whatever IELength says.
    const size_t ieLength = std::min<size_t>(head.IELength, head.Length - sizeof head);
    const sWzcSecurity security = ExtractSecurityModeEx(bytes + at + sizeof head, ieLength, cardKind);
    record.security = security.security;
    record.encryption = security.encryption;
    records.push_back(record);
    at += head.Length;
  }
  return count;
}

bool wzc_psk(const char* passphrase, size_t length, const uint8_t* ssid, size_t ssidLength, uint8_t psk[32])
{
  const sCryptoApi* crypto = dynlib_crypto_api();
  if (crypto == nullptr) {
    BLOG(LOG_LEVEL_ERROR, LOG_PREFIX_ESP8266, "wzc_psk: %s missing, no key derived", kDynlibCryptoSoname);
    return false;
  }
  // The standard WPA passphrase derivation: the SSID is the salt, with 4096 rounds and 32 bytes
  // out. The same passphrase therefore gives a different key for each SSID.
  return crypto->PKCS5_PBKDF2_HMAC_SHA1(passphrase, static_cast<int>(length), ssid, static_cast<int>(ssidLength), 4096,
                                        32, psk) == 1;
}

void wzc_mask_key_material(uint8_t material[32])
{
  // The mask index steps by 7 modulo 13: 0, 7, 1, 8 and so on. As this is an XOR, a second call
  // restores the material. All 32 bytes are masked, including the zeros after a short WEP key.
  for (size_t i = 0; i < 32; ++i) material[i] ^= WZC_KEY_MATERIAL_MASK[(7 * i) % 13];
}

// Expects the network's SSID to be set already. Old key material is cleared first, and flags are
// only added, so the caller's other flags survive.
eWzcKey InterpretEncryptionKeyValue(WZC_WLAN_CONFIG& network, const char* key, size_t keyLength, int32_t encryption)
{
  const std::string_view text(key != nullptr ? key : "", key != nullptr ? keyLength : 0);
  std::memset(network.KeyMaterial, 0, sizeof network.KeyMaterial);
  network.KeyLength = 0;
  // Handled before the encryption type is looked at, and without marking a key as present. At four
  // characters it is too short to be a valid passphrase.
  if (text == "auto") {
    network.dwCtlFlags |= WZCCTL_ONEX_ENABLED;
    network.EapType = WZC_EAP_TYPE_TLS;
    return eWzcKeyOk;
  }
  eWzcKey result = eWzcKeyOk;
  if (encryption == WIFI_ENCRYPTION_WEP) {
    result = takeWepKey(network, text);
  } else if (encryption == WIFI_ENCRYPTION_TKIP || encryption == WIFI_ENCRYPTION_AES) {
    if (text.size() < 8 || text.size() > 63) return eWzcKeyBadPassphrase;
    if (!wzc_psk(text.data(), text.size(), network.Ssid, std::min<size_t>(network.SsidLength, 32),
                 network.KeyMaterial)) {
      return eWzcKeyBadPassphrase;
    }
    network.KeyLength = 32;
    network.dwCtlFlags |= WZCCTL_ONEX_ENABLED;
    network.EapType = WZC_EAP_TYPE_TLS;
  } else {
    return eWzcKeyOk;
  }
  // takeWepKey() may have stored some bytes before it met a bad digit, so the partial key is
  // wiped.
  if (result != eWzcKeyOk) {
    std::memset(network.KeyMaterial, 0, sizeof network.KeyMaterial);
    network.KeyLength = 0;
    return result;
  }
  network.dwCtlFlags |= WZCCTL_WEPK_PRESENT;
  // Must come last, once the key is complete, since the structure carries the masked form.
  wzc_mask_key_material(network.KeyMaterial);
  return eWzcKeyOk;
}

WZC_WLAN_CONFIG wzc_network_of(const WifiNetConfig& config)
{
  WZC_WLAN_CONFIG network{};
  std::memcpy(network.MacAddress, config.bssid, sizeof network.MacAddress);
  // Limited before the copy, because the source holds only 32 bytes. The key and its flags stay
  // zero here.
  network.SsidLength = std::min<uint32_t>(config.ssidLength, WIFI_SSID_MAX);
  std::memcpy(network.Ssid, config.ssid, network.SsidLength);
  network.InfrastructureMode = Ndis802_11Infrastructure;
  network.AuthenticationMode = authenticationOf(config.security);
  network.Privacy = privacyOf(config.encryption);
  return network;
}
