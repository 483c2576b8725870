// NDEF messages as NFC tags carry them: the record layout, the kinds of record the system
// tells apart, the walk from record to record, and the payload forms it reads (text, URI,
// handover version, Wi-Fi credential). Header only, so that the program's own tag handling
// can use the same rules. Every length is checked against the bytes that remain.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// How a record is classified (type name format and the whole type field).
enum NdefRecordKind {
  eNdefKindText = 0,
  eNdefKindUri = 1,
  eNdefKindSmartPoster = 2,
  eNdefKindHandoverSelect = 3,
  eNdefKindHandoverRequest = 4,
  eNdefKindAlternativeCarrier = 5,
  eNdefKindCollisionResolution = 6,
  eNdefKindVCard = 7,
  eNdefKindWifi = 8,
  eNdefKindBluetooth = 9,
  eNdefKindBluetoothLe = 10,
  eNdefKindBluetoothLeSecure = 11,
  eNdefKindAbsoluteUri = 12,
  eNdefKindTextToSpeak = 13,
  eNdefKindUnsupported = 255,
};

// Bits of the record header.
constexpr uint8_t NDEF_FLAG_MB = 0x80;
constexpr uint8_t NDEF_FLAG_ME = 0x40;
constexpr uint8_t NDEF_FLAG_CF = 0x20;
constexpr uint8_t NDEF_FLAG_SR = 0x10;
constexpr uint8_t NDEF_FLAG_IL = 0x08;
constexpr uint8_t NDEF_TNF_MASK = 0x07;

constexpr uint8_t NDEF_TNF_WELL_KNOWN = 1;
constexpr uint8_t NDEF_TNF_MEDIA = 2;
constexpr uint8_t NDEF_TNF_ABSOLUTE_URI = 3;

// One record inside a message; pointers point into the message.
struct NdefRecord {
  uint8_t header = 0;
  NdefRecordKind kind = eNdefKindUnsupported;
  const uint8_t* type = nullptr;
  size_t typeLength = 0;
  const uint8_t* id = nullptr;
  size_t idLength = 0;
  const uint8_t* payload = nullptr;
  size_t payloadLength = 0;
  // Bytes the record takes, header to payload end.
  size_t size = 0;

  bool last() const { return (header & NDEF_FLAG_ME) != 0; }
};

// The kind of a record of the type name format and type field.
inline NdefRecordKind ndef_Kind(uint8_t tnf, const uint8_t* type, size_t typeLength)
{
  const std::string_view t(reinterpret_cast<const char*>(type), type != nullptr ? typeLength : 0);
  if (tnf == NDEF_TNF_WELL_KNOWN) {
    static const struct {
      const char* type;
      NdefRecordKind kind;
    } kWellKnown[] = {
        {"T", eNdefKindText},
        {"U", eNdefKindUri},
        {"Sp", eNdefKindSmartPoster},
        {"Hs", eNdefKindHandoverSelect},
        {"Hr", eNdefKindHandoverRequest},
        {"ac", eNdefKindAlternativeCarrier},
        {"cr", eNdefKindCollisionResolution},
    };
    for (const auto& row : kWellKnown) {
      if (t == row.type) return row.kind;
    }
    return eNdefKindUnsupported;
  }
  if (tnf == NDEF_TNF_MEDIA) {
    static const struct {
      const char* type;
      NdefRecordKind kind;
    } kMedia[] = {
        {"text/x-vCard", eNdefKindVCard},
        {"text/vcard", eNdefKindVCard},
        {"application/vnd.wfa.wsc", eNdefKindWifi},
        {"application/vnd.bluetooth.ep.oob", eNdefKindBluetooth},
        {"application/vnd.bluetooth.le.oob", eNdefKindBluetoothLe},
        {"application/vnd.bluetooth.secure.le.oob", eNdefKindBluetoothLeSecure},
        {"w8/5", eNdefKindTextToSpeak},
    };
    for (const auto& row : kMedia) {
      if (t == row.type) return row.kind;
    }
    return eNdefKindUnsupported;
  }
  return tnf == NDEF_TNF_ABSOLUTE_URI ? eNdefKindAbsoluteUri : eNdefKindUnsupported;
}

// Reads the record at the start of the bytes; false when its header or any field runs past
// them.
inline bool ndef_ParseRecord(const uint8_t* bytes, size_t remaining, NdefRecord& out)
{
  out = NdefRecord{};
  if (bytes == nullptr || remaining < 2) return false;
  const uint8_t header = bytes[0];
  size_t at = 1;
  const size_t typeLength = bytes[at++];
  size_t payloadLength = 0;
  if ((header & NDEF_FLAG_SR) != 0) {
    if (at + 1 > remaining) return false;
    payloadLength = bytes[at++];
  } else {
    if (at + 4 > remaining) return false;
    payloadLength = static_cast<size_t>(bytes[at]) << 24 | static_cast<size_t>(bytes[at + 1]) << 16 |
                    static_cast<size_t>(bytes[at + 2]) << 8 | bytes[at + 3];
    at += 4;
  }
  size_t idLength = 0;
  if ((header & NDEF_FLAG_IL) != 0) {
    if (at + 1 > remaining) return false;
    idLength = bytes[at++];
  }
  // Each field is compared with what is left, so no sum can wrap.
  if (typeLength > remaining - at) return false;
  out.type = bytes + at;
  at += typeLength;
  if (idLength > remaining - at) return false;
  out.id = bytes + at;
  at += idLength;
  if (payloadLength > remaining - at) return false;
  out.payload = bytes + at;
  at += payloadLength;
  out.header = header;
  out.typeLength = typeLength;
  out.idLength = idLength;
  out.payloadLength = payloadLength;
  out.size = at;
  out.kind = ndef_Kind(header & NDEF_TNF_MASK, out.type, typeLength);
  return true;
}

// The record after the one parsed from the same bytes: its offset from them; 0 when the
// record was the last (ME).
inline size_t ndef_NextRecord(const NdefRecord& record)
{
  return record.last() ? 0 : record.size;
}

// The bytes of the message up to the end of its ME record; 0 when the records do not end
// with ME inside the bytes.
inline size_t ndef_MessageSize(const uint8_t* message, size_t size)
{
  size_t at = 0;
  NdefRecord record;
  while (at < size) {
    if (!ndef_ParseRecord(message + at, size - at, record)) return 0;
    at += record.size;
    if (record.last()) return at;
  }
  return 0;
}

// Whether the message's records, walked from the first, end with a record marked ME inside
// the bytes.
inline bool ndef_MessageComplete(const uint8_t* message, size_t size)
{
  return ndef_MessageSize(message, size) != 0;
}

// Calls visit(record) for each record of a complete message, in order; false (nothing
// visited) when the message is not complete.
template <typename Visit>
bool ndef_ForEachRecord(const uint8_t* message, size_t size, Visit visit)
{
  if (!ndef_MessageComplete(message, size)) return false;
  size_t at = 0;
  NdefRecord record;
  while (ndef_ParseRecord(message + at, size - at, record)) {
    visit(record);
    const size_t next = ndef_NextRecord(record);
    if (next == 0) break;
    at += next;
  }
  return true;
}

// The text of an NFC Forum Text payload: after the status byte and the language code (its
// length in the status byte's low six bits), cut to the payload.
inline std::string_view ndef_TextOf(const uint8_t* payload, size_t length)
{
  if (payload == nullptr || length == 0) return {};
  const size_t skip = 1 + (payload[0] & 0x3F);
  if (skip >= length) return {};
  return std::string_view(reinterpret_cast<const char*>(payload + skip), length - skip);
}

// The text a URI prefix code stands for; "!!!unknown!!!" for codes above 6.
inline const char* ndef_UriPrefix(uint8_t code)
{
  static const char* const kPrefixes[] = {"", "http://www.", "https://www.", "http://", "https://", "tel:", "mailto:"};
  return code < sizeof kPrefixes / sizeof kPrefixes[0] ? kPrefixes[code] : "!!!unknown!!!";
}

// The name of a Wi-Fi authentication type (low byte of its value).
inline const char* ndef_WifiAuthName(uint8_t type)
{
  switch (type) {
  case 0x01: return "Open";
  case 0x02: return "WPA-Personal";
  case 0x04: return "Shared";
  case 0x08: return "WPA-Enterprise";
  case 0x10: return "WPA2-Enterprise";
  case 0x20: return "WPA2-Personal";
  default: return "unknown";
  }
}

// The name of a Wi-Fi encryption type (low byte of its value).
inline const char* ndef_WifiEncryptionName(uint8_t type)
{
  switch (type) {
  case 0x01: return "None";
  case 0x02: return "WEP";
  case 0x04: return "TKIP";
  case 0x08: return "AES";
  case 0x10: return "AES/TKIP";
  default: return "unknown";
  }
}

// Wi-Fi Simple Configuration attributes read from a credential.
constexpr uint16_t NDEF_WSC_CREDENTIAL = 0x100E;
constexpr uint16_t NDEF_WSC_SSID = 0x1045;
constexpr uint16_t NDEF_WSC_AUTH_TYPE = 0x1003;
constexpr uint16_t NDEF_WSC_ENCRYPTION_TYPE = 0x100F;
constexpr uint16_t NDEF_WSC_NETWORK_KEY = 0x1027;

// Calls visit(type, value, valueLength) for each attribute of a Wi-Fi credential payload:
// inside the credential attribute when the payload starts with it. Each attribute is passed
// by 4 plus the low byte of its length; an attribute whose value would run past the payload
// ends the walk.
template <typename Visit>
void ndef_WalkWifiCredential(const uint8_t* payload, size_t length, Visit visit)
{
  if (payload == nullptr) return;
  size_t at = 0;
  if (length >= 4 && (payload[0] << 8 | payload[1]) == NDEF_WSC_CREDENTIAL) at = 4;
  while (length - at >= 4) {
    const uint16_t type = static_cast<uint16_t>(payload[at] << 8 | payload[at + 1]);
    const size_t valueLength = payload[at + 3];
    if (valueLength > length - at - 4) return;
    visit(type, payload + at + 4, valueLength);
    at += 4 + valueLength;
  }
}

// The fields of a Wi-Fi credential the system reads.
struct NdefWifiCredential {
  std::string ssid;
  std::string key;
  bool hasAuthentication = false;
  uint8_t authentication = 0;
  bool hasEncryption = false;
  uint8_t encryption = 0;
};

inline NdefWifiCredential ndef_WifiCredential(const uint8_t* payload, size_t length)
{
  NdefWifiCredential out;
  ndef_WalkWifiCredential(payload, length, [&out](uint16_t type, const uint8_t* value, size_t n) {
    const std::string text(reinterpret_cast<const char*>(value), n);
    switch (type) {
    case NDEF_WSC_SSID:
      out.ssid = text;
      break;
    case NDEF_WSC_NETWORK_KEY:
      out.key = text;
      break;
    case NDEF_WSC_AUTH_TYPE:
      if (n >= 2) {
        out.hasAuthentication = true;
        out.authentication = value[1];
      }
      break;
    case NDEF_WSC_ENCRYPTION_TYPE:
      if (n >= 2) {
        out.hasEncryption = true;
        out.encryption = value[1];
      }
      break;
    default:
      break;
    }
  });
  return out;
}
