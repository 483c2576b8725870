// NDEF records of the simulator's tags.
#include "platform/board/nfc/ndef_encoder.h"

#include <algorithm>

namespace {

// MB, ME and SR share the header byte with the type name format, which takes the low three bits.
constexpr uint8_t kFlagMb = 0x80;
constexpr uint8_t kFlagMe = 0x40;
constexpr uint8_t kFlagSr = 0x10;

constexpr uint16_t kWscCredential = 0x100E;
constexpr uint16_t kWscNetworkIndex = 0x1026;
constexpr uint16_t kWscSsid = 0x1045;
constexpr uint16_t kWscAuthType = 0x1003;
constexpr uint16_t kWscEncryptionType = 0x100F;
constexpr uint16_t kWscNetworkKey = 0x1027;
constexpr uint16_t kWscMacAddress = 0x1020;

constexpr uint8_t kEirCompleteName = 0x09;

// Most significant byte first: 0x100E goes out as 10 0E.
void put16(std::vector<uint8_t>& out, uint16_t value)
{
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

// Writes type, length and value, with two bytes each for type and length; the length counts the
// value alone.
void attribute(std::vector<uint8_t>& out, uint16_t type, const std::vector<uint8_t>& value)
{
  put16(out, type);
  put16(out, static_cast<uint16_t>(value.size()));
  out.insert(out.end(), value.begin(), value.end());
}

std::vector<uint8_t> bytesOf(const std::string& text)
{
  return std::vector<uint8_t>(text.begin(), text.end());
}

} // namespace

std::vector<uint8_t> ndef_record(const sNdefRecordSpec& record, bool first, bool last)
{
  // 255 bytes is the largest payload whose length fits the single byte of a short record.
  const bool shortRecord = record.payload.size() < 256;
  // The mask keeps a larger tnf from spilling into the flag bits above it.
  uint8_t header = static_cast<uint8_t>(record.tnf & 0x07);
  if (first) header |= kFlagMb;
  if (last) header |= kFlagMe;
  if (shortRecord) header |= kFlagSr;
  std::vector<uint8_t> out{header, static_cast<uint8_t>(record.type.size())};
  const uint32_t length = static_cast<uint32_t>(record.payload.size());
  if (shortRecord) {
    out.push_back(static_cast<uint8_t>(length));
  } else {
    // A long record carries four length bytes, highest first: 256 becomes 00 00 01 00.
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(length >> shift));
  }
  // The header announces no ID field, so the type follows the lengths directly and the payload
  // follows the type.
  out.insert(out.end(), record.type.begin(), record.type.end());
  out.insert(out.end(), record.payload.begin(), record.payload.end());
  return out;
}

std::vector<uint8_t> ndef_message(const std::vector<sNdefRecordSpec>& records)
{
  std::vector<uint8_t> out;
  for (size_t i = 0; i < records.size(); ++i) {
    // A single record is both first and last and gets both flags; an empty list yields no bytes.
    const std::vector<uint8_t> one = ndef_record(records[i], i == 0, i + 1 == records.size());
    out.insert(out.end(), one.begin(), one.end());
  }
  return out;
}

// "hi" in "en" gives the payload 02 'e' 'n' 'h' 'i'; a reader finds the text by skipping as many
// bytes as the status byte counts.
sNdefRecordSpec ndef_text_record(const std::string& text, const std::string& language)
{
  // Status byte: UTF-8, then the language code's length.
  std::vector<uint8_t> payload{static_cast<uint8_t>(language.size() & 0x3F)};
  payload.insert(payload.end(), language.begin(), language.end());
  payload.insert(payload.end(), text.begin(), text.end());
  return sNdefRecordSpec{kNdefTnfWellKnown, "T", std::move(payload)};
}

sNdefRecordSpec ndef_speak_record(const std::string& text)
{
  return sNdefRecordSpec{kNdefTnfMedia, "w8/5", bytesOf(text)};
}

sNdefRecordSpec ndef_wifi_record(const std::string& ssid, uint16_t authentication, uint16_t encryption,
                                 const std::string& key)
{
  std::vector<uint8_t> credential;
  attribute(credential, kWscNetworkIndex, {0x01});
  attribute(credential, kWscSsid, bytesOf(ssid));
  attribute(credential, kWscAuthType, {static_cast<uint8_t>(authentication >> 8), static_cast<uint8_t>(authentication)});
  attribute(credential, kWscEncryptionType, {static_cast<uint8_t>(encryption >> 8), static_cast<uint8_t>(encryption)});
  attribute(credential, kWscNetworkKey, bytesOf(key));
  attribute(credential, kWscMacAddress, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  std::vector<uint8_t> payload;
  // The finished credential becomes the value of an outer attribute, so its size must be known
  // first: "Net" with key "pw" makes 40 bytes, written as 10 0E 00 28 in front.
  attribute(payload, kWscCredential, credential);
  return sNdefRecordSpec{kNdefTnfMedia, "application/vnd.wfa.wsc", std::move(payload)};
}

sNdefRecordSpec ndef_bluetooth_record(const std::array<uint8_t, 6>& address, const std::string& name)
{
  // Two bytes are held for the total length, which is known only after the name is added.
  std::vector<uint8_t> payload{0x00, 0x00};
  // The address arrives highest byte first and is stored lowest first, hence the reverse walk.
  for (auto it = address.rbegin(); it != address.rend(); ++it) payload.push_back(*it);
  if (!name.empty()) {
    // The name's length byte also counts the type byte after it, so "Ear" writes 4; the cap of 253
    // keeps that byte at 254 or less.
    const size_t length = std::min<size_t>(name.size(), 253);
    payload.push_back(static_cast<uint8_t>(length + 1));
    payload.push_back(kEirCompleteName);
    payload.insert(payload.end(), name.begin(), name.begin() + static_cast<long>(length));
  }
  // The OOB data length counts the whole payload, least significant byte first.
  payload[0] = static_cast<uint8_t>(payload.size());
  payload[1] = static_cast<uint8_t>(payload.size() >> 8);
  return sNdefRecordSpec{kNdefTnfMedia, "application/vnd.bluetooth.ep.oob", std::move(payload)};
}
