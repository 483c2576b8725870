// The pure parts of the WZC path: security from information elements, the NDIS BSSID list,
// key interpretation with the PSK and the key-material mask.
#include "boardctl/WiFiEx/wzc_security.h"

#include "platform/wzc/ndisuio.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

// The privacy bit of the 802.11 capability field. Without any security element it is what
// separates WEP from an open network.
constexpr uint16_t kPrivacy = 0x10;

// The element starts with 10 bytes, its own length left at 0, and gets 4 more for each pairwise
// suite. The count is written into one byte of a two-byte field, which is enough for the short
// lists used here.
tBytes rsn(std::initializer_list<uint8_t> pairwise)
{
  tBytes body = {48, 0, 1, 0, 0x00, 0x0F, 0xAC, 4, static_cast<uint8_t>(pairwise.size()), 0};
  for (uint8_t suite : pairwise) body.insert(body.end(), {0x00, 0x0F, 0xAC, suite});
  // Known only once the suites are in. The length leaves out the two header bytes: one suite makes
  // 14 bytes in all and a length of 12.
  body[1] = static_cast<uint8_t>(body.size() - 2);
  return body;
}

// Works like rsn() but as a vendor element, whose id 221 is shared by many kinds; the four bytes
// after the length mark it as WPA. With one suite it is 18 bytes long and its length byte is 16.
tBytes wpa(std::initializer_list<uint8_t> pairwise)
{
  tBytes body = {221, 0, 0x00, 0x50, 0xF2, 1, 1, 0, 0x00, 0x50, 0xF2, 2, static_cast<uint8_t>(pairwise.size()), 0};
  for (uint8_t suite : pairwise) body.insert(body.end(), {0x00, 0x50, 0xF2, suite});
  body[1] = static_cast<uint8_t>(body.size() - 2);
  return body;
}

// The 12 fixed bytes with the capabilities, then the elements.
tBytes ies(uint16_t capabilities, std::initializer_list<tBytes> elements)
{
  // The other fixed bytes stay zero; only the capabilities matter to these tests.
  tBytes bytes(NDIS_FIXED_IES, 0);
  std::memcpy(bytes.data() + NDIS_CAPABILITIES_OFFSET, &capabilities, 2);
  for (const tBytes& element : elements) bytes.insert(bytes.end(), element.begin(), element.end());
  return bytes;
}

std::string hex(const uint8_t* bytes, size_t size)
{
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[bytes[i] >> 4]);
    out.push_back(digits[bytes[i] & 15]);
  }
  return out;
}

// Only the SSID is set, because the PSK derivation needs it; the key fields are left for the
// function under test to fill.
WZC_WLAN_CONFIG networkFor(const std::string& ssid)
{
  WifiNetConfig config{};
  config.ssidLength = static_cast<uint32_t>(ssid.size());
  std::memcpy(config.ssid, ssid.data(), ssid.size());
  return wzc_network_of(config);
}

}  // namespace

TEST(WzcSecurity, SecurityAndEncryptionFromTheElements)
{
  // The encryption comes from the pairwise suites, and the best one wins: {2, 4} gives 3. A single
  // WPA or WPA2 element without the privacy bit still sets the encryption but leaves security at
  // 0, while both elements together give 6 even without the bit. Card kind 1 turns an open network
  // into 6 and 3. Five bytes are fewer than the 12 fixed ones, so nothing is read and both codes
  // stay 0.
  struct {
    const char* what;
    tBytes elements;
    int cardKind;
    int32_t security;
    int32_t encryption;
  } const rows[] = {
      {"open", ies(0, {}), 0, 0, 0},
      {"privacy alone is WEP", ies(kPrivacy, {}), 0, 1, 1},
      {"WPA with TKIP", ies(kPrivacy, {wpa({2})}), 0, 2, 2},
      {"WPA with CCMP", ies(kPrivacy, {wpa({4})}), 0, 2, 3},
      {"WPA2 with CCMP", ies(kPrivacy, {rsn({4})}), 0, 6, 3},
      {"WPA2 with TKIP", ies(kPrivacy, {rsn({2})}), 0, 6, 2},
      {"WPA2 with WEP-104", ies(kPrivacy, {rsn({5})}), 0, 6, 2},
      {"mixed WPA and WPA2", ies(0, {wpa({2}), rsn({2, 4})}), 0, 6, 3},
      {"WPA without privacy", ies(0, {wpa({2})}), 0, 0, 2},
      {"WPA2 alone", ies(0, {rsn({4})}), 0, 0, 3},
      {"open on a kind 1 card", ies(0, {}), 1, 6, 3},
      {"no fixed bytes", tBytes(5, 0), 0, 0, 0},
  };
  for (const auto& row : rows) {
    const sWzcSecurity found = ExtractSecurityModeEx(row.elements.data(), row.elements.size(), row.cardKind);
    EXPECT_EQ(found.security, row.security) << row.what;
    EXPECT_EQ(found.encryption, row.encryption) << row.what;
  }
}

TEST(WzcSecurity, TheElementWalkStaysInsideItsBoundsAndStopsAt500Bytes)
{
  // An element that claims more bytes than there are is not read.
  tBytes truncated = ies(kPrivacy, {rsn({4})});
  // The element still claims 12 bytes after its header but only 9 are left. It is skipped, and the
  // privacy bit alone then gives WEP, code 1.
  truncated.resize(truncated.size() - 3);
  EXPECT_EQ(ExtractSecurityModeEx(truncated.data(), truncated.size(), 0).security, 1);
  // An RSN element beyond the first 500 bytes is not seen.
  tBytes padding = {200, 250};
  // A complete filler element of 252 bytes: two for the header and 250 of content.
  padding.resize(252, 0);
  // The RSN element starts at 12 + 252 + 252 = 516, past the limit, so only the privacy bit
  // counts.
  const tBytes late = ies(kPrivacy, {padding, padding, rsn({4})});
  EXPECT_EQ(ExtractSecurityModeEx(late.data(), late.size(), 0).security, 1);
  // With one filler it starts at 264 and ends at 278, well inside the limit. This shows that the
  // distance, not the filler itself, hid it above.
  const tBytes early = ies(kPrivacy, {padding, rsn({4})});
  EXPECT_EQ(ExtractSecurityModeEx(early.data(), early.size(), 0).security, 6);
}

TEST(WzcSecurity, BssidListBecomesRecords)
{
  sNdisBss home{{1, 2, 3, 4, 5, 6}, "Home", -45, kPrivacy, rsn({4})};
  sNdisBss cafe{{9, 9, 9, 9, 9, 9}, "Cafe", -70, 0, {}};
  tBytes bytes = ndis_bssid_list({home, cafe});
  std::vector<WifiScanRecord> records;
  ASSERT_EQ(wzc_convert_bssid_list(bytes.data(), bytes.size(), 0, records), 2u);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(records[0].ssid), records[0].ssidLength), "Home");
  EXPECT_EQ(records[0].bssid[5], 6);
  EXPECT_EQ(records[0].rssi, -45);
  // The record holds a plain 1, not the 0x10 of the capability field.
  EXPECT_EQ(records[0].privacy, 1u);
  EXPECT_EQ(records[0].security, 6);
  EXPECT_EQ(records[0].encryption, 3);
  EXPECT_EQ(records[1].security, 0);
  // A cut list keeps only the entries it holds whole.
  bytes.resize(bytes.size() - 1);
  // The return value is still the 2 the list claims, although only one record is made. The vector
  // held two records from the first call, so a size of 1 also shows that old content is replaced.
  EXPECT_EQ(wzc_convert_bssid_list(bytes.data(), bytes.size(), 0, records), 2u);
  EXPECT_EQ(records.size(), 1u);
}

TEST(WzcSecurity, PskIsPbkdf2OfThePassphraseOverTheSsid)
{
  // IEEE 802.11i, annex H.4 test vectors.
  uint8_t psk[32] = {};
  // Passphrase and SSID are both passed with their lengths. The SSID is the salt, so the same
  // passphrase gives another key on another network.
  ASSERT_TRUE(wzc_psk("password", 8, reinterpret_cast<const uint8_t*>("IEEE"), 4, psk));
  EXPECT_EQ(hex(psk, 32), "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e");
  ASSERT_TRUE(wzc_psk("ThisIsAPassword", 15, reinterpret_cast<const uint8_t*>("ThisIsASSID"), 11, psk));
  EXPECT_EQ(hex(psk, 32), "0dc0d6eb90555ed6419756b9a15ec3e3209b63df707dd508d14581f8982721af");
}

TEST(WzcSecurity, KeysAreTakenMaskedAndChecked)
{
  // For encryption 1 the key is an index from 1 to 4, a slash and the value; the index is stored
  // from zero, so "2/abcde" gives 1. The value is 5 or 13 characters, or hexadecimal after 0x,
  // which adds the XFORMAT flag; "1/abcd" is one character short. For 2 and 3 it is a passphrase
  // turned into 32 bytes, and "short" is refused. The word "auto" sets only the 802.1X flag and
  // stores no key. Refused keys leave length, index and flags at 0.
  struct {
    const char* key;
    int32_t encryption;
    eWzcKey result;
    DWORD keyLength;
    DWORD keyIndex;
    DWORD flags;
    const char* material;  // unmasked, hexadecimal; null: not checked
  } const rows[] = {
      {"2/abcde", 1, eWzcKeyOk, 5, 1, WZCCTL_WEPK_PRESENT, "6162636465"},
      {"4/0x0102030405", 1, eWzcKeyOk, 5, 3, WZCCTL_WEPK_PRESENT | WZCCTL_WEPK_XFORMAT, "0102030405"},
      {"1/abcdefghijklm", 1, eWzcKeyOk, 13, 0, WZCCTL_WEPK_PRESENT, nullptr},
      {"5/abcde", 1, eWzcKeyBadIndex, 0, 0, 0, nullptr},
      {"abcde", 1, eWzcKeyBadIndex, 0, 0, 0, nullptr},
      {"1/abcd", 1, eWzcKeyBadValue, 0, 0, 0, nullptr},
      {"1/0x01020304zz", 1, eWzcKeyBadValue, 0, 0, 0, nullptr},
      {"password", 3, eWzcKeyOk, 32, 0, WZCCTL_WEPK_PRESENT | WZCCTL_ONEX_ENABLED,
       "f42c6fc52df0ebef9ebb4b90b38a5f902e83fe1b135a70e23aed762e9710a12e"},
      {"short", 2, eWzcKeyBadPassphrase, 0, 0, 0, nullptr},
      {"auto", 3, eWzcKeyOk, 0, 0, WZCCTL_ONEX_ENABLED, nullptr},
      {"", 0, eWzcKeyOk, 0, 0, 0, nullptr},
  };
  for (const auto& row : rows) {
    // A new entry for each row, so nothing remains from the key before. The SSID "IEEE" makes the
    // "password" row give the same PSK as the first test vector above.
    WZC_WLAN_CONFIG network = networkFor("IEEE");
    EXPECT_EQ(InterpretEncryptionKeyValue(network, row.key, std::strlen(row.key), row.encryption), row.result)
        << row.key;
    EXPECT_EQ(network.KeyLength, row.keyLength) << row.key;
    EXPECT_EQ(network.KeyIndex, row.keyIndex) << row.key;
    EXPECT_EQ(network.dwCtlFlags, row.flags) << row.key;
    if ((row.flags & WZCCTL_ONEX_ENABLED) != 0) {
      EXPECT_EQ(network.EapType, WZC_EAP_TYPE_TLS) << row.key;
    }
    if (row.material != nullptr) {
      // Stored masked; masking again gives the key back.
      EXPECT_NE(hex(network.KeyMaterial, network.KeyLength), row.material) << row.key;
      // Changes only this row's local entry, so the masked form has to be compared before this
      // call.
      wzc_mask_key_material(network.KeyMaterial);
      EXPECT_EQ(hex(network.KeyMaterial, network.KeyLength), row.material) << row.key;
    }
  }
}

TEST(WzcSecurity, NetworkEntryCodesFollowTheConfig)
{
  // Security alone picks the authentication mode and encryption alone the privacy value. The rows
  // cover each security code from 0 to 6 and each encryption code from 0 to 3.
  struct {
    int32_t security;
    int32_t encryption;
    DWORD authentication;
    DWORD privacy;
  } const rows[] = {
      {0, 0, Ndis802_11AuthModeOpen, Ndis802_11WEPDisabled},
      {1, 1, Ndis802_11AuthModeShared, Ndis802_11WEPEnabled},
      {2, 2, Ndis802_11AuthModeWPAPSK, Ndis802_11Encryption2Enabled},
      {3, 3, Ndis802_11AuthModeWPANone, Ndis802_11Encryption3Enabled},
      {4, 3, Ndis802_11AuthModeWPA, Ndis802_11Encryption3Enabled},
      {5, 3, Ndis802_11AuthModeWPA2, Ndis802_11Encryption3Enabled},
      {6, 3, Ndis802_11AuthModeWPA2PSK, Ndis802_11Encryption3Enabled},
  };
  for (const auto& row : rows) {
    // SSID and key stay empty: the two codes are translated without them.
    WifiNetConfig config{};
    config.security = row.security;
    config.encryption = row.encryption;
    const WZC_WLAN_CONFIG network = wzc_network_of(config);
    EXPECT_EQ(network.AuthenticationMode, row.authentication) << row.security;
    EXPECT_EQ(network.Privacy, row.privacy) << row.security;
  }
}
