// What the program takes from a tag's NDEF message: the text to speak (an NFC Forum Text record
// or the maker's "w8/5" record), the Wi-Fi SSID and key of a Wi-Fi Simple Configuration
// credential, and a Bluetooth device from an out-of-band pairing record. Every other record is
// passed over. The record layout and type rules are boardctl's (boardctl/nfc/ndef.h).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// The Bluetooth device record the controller connects to: address most significant byte
// first at 0, the zero-terminated UTF-8 name at 14.
constexpr size_t NFC_BT_RECORD_SIZE = 142;
constexpr size_t NFC_BT_NAME_OFFSET = 14;
// Longest name kept from a tag, so that the terminator always fits.
constexpr size_t NFC_BT_NAME_MAX = 127;

using NfcBtRecord = std::array<uint8_t, NFC_BT_RECORD_SIZE>;

// What one message carried; a field is empty when no record gave it. Later records replace
// what earlier ones gave.
struct sNfcTagContent {
  std::optional<std::string> text;  // UTF-8 as the tag holds it
  std::optional<std::string> ssid;
  std::optional<std::string> key;   // a secret: never logged
  std::optional<NfcBtRecord> btLabel;
};

// Walks the records of the message from the first up to the one marked ME, never past `size`
// bytes; a record that does not fit ends the walk.
sNfcTagContent nfcWalkTagMessage(const uint8_t* message, size_t size);

// The text of a Text record's payload (after the status byte and the language code whose
// length is in its low six bits); none when the language code runs past the payload.
std::optional<std::string> nfcTextRecordText(const uint8_t* payload, size_t length);

// The device of a Bluetooth out-of-band payload; none when the payload is shorter than 8 bytes
// or one of its extended-inquiry fields runs past it.
std::optional<NfcBtRecord> nfcBtLabelOf(const uint8_t* payload, size_t length);

// The name of a device record up to its terminator.
std::string nfcBtRecordName(const NfcBtRecord& record);
