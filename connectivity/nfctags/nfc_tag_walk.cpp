/*
 * Turns the bytes of an NDEF message into an sNfcTagContent. nfcWalkTagMessage steps from record
 * to record and takeRecord hands each payload to the decoder for its kind. A text or Bluetooth
 * record that cannot be decoded leaves what an earlier one gave. Everything is copied out of the
 * caller's buffer and no state is kept between calls.
 */
#include "connectivity/nfctags/nfc_tag_walk.h"

#include "boardctl/nfc/ndef.h"

#include <algorithm>
#include <cstring>

namespace {

// The address follows two bytes that are not read here and fills 2 to 7, so the extended-inquiry
// fields start at 8.
constexpr size_t kOobAddressAt = 2;
constexpr size_t kOobAddressSize = 6;
constexpr size_t kOobFieldsAt = kOobAddressAt + kOobAddressSize;
constexpr uint8_t kEirCompleteLocalName = 0x09;

void takeWifi(const NdefRecord& record, sNfcTagContent& out)
{
  // The authentication and encryption types are left for the Wi-Fi library to find.
  ndef_WalkWifiCredential(record.payload, record.payloadLength, [&out](uint16_t type, const uint8_t* value, size_t n) {
    const std::string text(reinterpret_cast<const char*>(value), n);
    if (type == NDEF_WSC_SSID) out.ssid = text;
    if (type == NDEF_WSC_NETWORK_KEY) out.key = text;
  });
}

void takeRecord(const NdefRecord& record, sNfcTagContent& out)
{
  switch (record.kind) {
  case eNdefKindText:
    if (auto text = nfcTextRecordText(record.payload, record.payloadLength)) out.text = std::move(text);
    return;
  case eNdefKindTextToSpeak:
    out.text = std::string(reinterpret_cast<const char*>(record.payload), record.payloadLength);
    return;
  case eNdefKindWifi:
    takeWifi(record, out);
    return;
  case eNdefKindBluetooth:
    if (auto label = nfcBtLabelOf(record.payload, record.payloadLength)) out.btLabel = label;
    return;
  default:
    return;
  }
}

} // namespace

sNfcTagContent nfcWalkTagMessage(const uint8_t* message, size_t size)
{
  sNfcTagContent out;
  size_t at = 0;
  NdefRecord record;
  while (at < size && ndef_ParseRecord(message + at, size - at, record)) {
    takeRecord(record, out);
    if (record.last()) break;
    at += record.size;
  }
  return out;
}

std::optional<std::string> nfcTextRecordText(const uint8_t* payload, size_t length)
{
  if (length == 0) return std::nullopt;
  // A status byte of 0x02 with the code "en" gives 1 + 2 = 3, so 8 payload bytes leave 5 of text.
  // When skip equals the length the text is present but empty.
  const size_t skip = 1 + (payload[0] & 0x3F);
  if (skip > length) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(payload + skip), length - skip);
}

std::optional<NfcBtRecord> nfcBtLabelOf(const uint8_t* payload, size_t length)
{
  if (length < kOobFieldsAt) return std::nullopt;
  NfcBtRecord record{};
  // The tag carries the address least significant byte first.
  for (size_t i = 0; i < kOobAddressSize; ++i) record[i] = payload[kOobAddressAt + kOobAddressSize - 1 - i];
  size_t at = kOobFieldsAt;
  // A field needs its length byte, a type and at least one byte of data. The check on fieldLength
  // below keeps `at` from passing `length`, so this unsigned subtraction cannot wrap.
  while (length - at > 2) {
    const size_t fieldLength = payload[at];
    // A zero length ends the significant part of extended-inquiry data.
    if (fieldLength == 0) break;
    if (fieldLength > length - at - 1) return std::nullopt;
    if (payload[at + 1] == kEirCompleteLocalName) {
      // The field's length counts the type byte: 13 means 12 bytes of name. At the limit of 127
      // the name ends at byte 140 and byte 141 stays zero.
      const size_t nameLength = std::min(fieldLength - 1, NFC_BT_NAME_MAX);
      // Cleared first, so that a shorter second name does not keep the tail of a longer first one.
      std::fill(record.begin() + NFC_BT_NAME_OFFSET, record.end(), 0);
      std::memcpy(record.data() + NFC_BT_NAME_OFFSET, payload + at + 2, nameLength);
    }
    at += 1 + fieldLength;
  }
  return record;
}

std::string nfcBtRecordName(const NfcBtRecord& record)
{
  // Without a terminator the search stops at the record's end, and the name is all that follows
  // the offset.
  const auto begin = record.begin() + NFC_BT_NAME_OFFSET;
  return std::string(begin, std::find(begin, record.end(), uint8_t{0}));
}
