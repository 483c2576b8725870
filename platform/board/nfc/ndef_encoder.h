// Builds the NDEF messages of the tags the simulator presents: an NFC Forum Text record, the
// maker's text-to-speak record "w8/5", a Wi-Fi Simple Configuration credential, a Bluetooth
// out-of-band pairing record, or records joined as given. Records are short (SR) when their
// payload has fewer than 256 bytes, long otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Type name formats.
constexpr uint8_t kNdefTnfWellKnown = 0x01;
constexpr uint8_t kNdefTnfMedia = 0x02;

// Wi-Fi authentication and encryption types as the credential carries them.
constexpr uint16_t kWscAuthOpen = 0x0001;
constexpr uint16_t kWscAuthWpaPersonal = 0x0002;
constexpr uint16_t kWscAuthShared = 0x0004;
constexpr uint16_t kWscAuthWpaEnterprise = 0x0008;
constexpr uint16_t kWscAuthWpa2Enterprise = 0x0010;
constexpr uint16_t kWscAuthWpa2Personal = 0x0020;
constexpr uint16_t kWscEncryptionNone = 0x0001;
constexpr uint16_t kWscEncryptionWep = 0x0002;
constexpr uint16_t kWscEncryptionTkip = 0x0004;
constexpr uint16_t kWscEncryptionAes = 0x0008;
constexpr uint16_t kWscEncryptionAesTkip = 0x0010;

struct sNdefRecordSpec {
  uint8_t tnf;
  std::string type;
  std::vector<uint8_t> payload;
};

// One record with the MB and ME flags given.
std::vector<uint8_t> ndef_record(const sNdefRecordSpec& record, bool first, bool last);

// The records as one message (MB on the first, ME on the last).
std::vector<uint8_t> ndef_message(const std::vector<sNdefRecordSpec>& records);

// A Text record of the UTF-8 text in the language ("ru", "en").
sNdefRecordSpec ndef_text_record(const std::string& text, const std::string& language = "ru");

// A "w8/5" record whose payload is the text as given.
sNdefRecordSpec ndef_speak_record(const std::string& text);

// A Wi-Fi credential: network index, SSID, authentication, encryption, network key and a
// broadcast MAC address inside the credential attribute.
sNdefRecordSpec ndef_wifi_record(const std::string& ssid, uint16_t authentication, uint16_t encryption,
                                 const std::string& key);

// A Bluetooth out-of-band record: the address (most significant byte first, as written
// "AA:BB:..") and the complete local name.
sNdefRecordSpec ndef_bluetooth_record(const std::array<uint8_t, 6>& address, const std::string& name);
