/*
 * Checks the NDEF parser on byte arrays built by hand, with no board or reader behind it. The
 * record tests go from the kind of one record to the walk through a message: parse at an offset,
 * ask how far the next record is, stop at the one with ME. The payload tests take the bytes a
 * record carries and check how text, URI prefixes and Wi-Fi credentials are read out of them.
 * Announced lengths that point past the given bytes come up in both halves, and there the parser
 * has to refuse the message or stop early.
 */
#include "boardctl/nfc/ndef.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

// One short record with MB and ME.
tBytes shortRecord(uint8_t tnf, const std::string& type, const tBytes& payload, uint8_t flags = 0xC0)
{
  tBytes out;
  out.reserve(3 + type.size() + payload.size());
  // The header byte joins the flags, the short-record bit 0x10 and the TNF: 0xC0 | 0x10 | 1 is
  // 0xD1, so type "T" with payload 01 becomes D1 01 01 54 01. Both lengths are cast to one byte,
  // so type and payload must stay below 256 bytes.
  out.push_back(static_cast<uint8_t>(flags | 0x10 | tnf));
  out.push_back(static_cast<uint8_t>(type.size()));
  out.push_back(static_cast<uint8_t>(payload.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

tBytes bytes(const std::string& text)
{
  return tBytes(text.begin(), text.end());
}

} // namespace

TEST(NdefRecordKind, TypeFieldAndFormatTellTheKindWhole)
{
  const struct {
    uint8_t tnf;
    const char* type;
    NdefRecordKind kind;
  } rows[] = {
      {1, "T", eNdefKindText},
      {1, "U", eNdefKindUri},
      {1, "Sp", eNdefKindSmartPoster},
      {1, "Hs", eNdefKindHandoverSelect},
      {1, "Hr", eNdefKindHandoverRequest},
      {1, "ac", eNdefKindAlternativeCarrier},
      {1, "cr", eNdefKindCollisionResolution},
      {2, "text/x-vCard", eNdefKindVCard},
      {2, "text/vcard", eNdefKindVCard},
      {2, "application/vnd.wfa.wsc", eNdefKindWifi},
      {2, "application/vnd.bluetooth.ep.oob", eNdefKindBluetooth},
      {2, "application/vnd.bluetooth.le.oob", eNdefKindBluetoothLe},
      {2, "application/vnd.bluetooth.secure.le.oob", eNdefKindBluetoothLeSecure},
      {2, "w8/5", eNdefKindTextToSpeak},
      {3, "anything://at/all", eNdefKindAbsoluteUri},
      // Only the whole type counts: a prefix or a longer type is another type.
      {2, "w8", eNdefKindUnsupported},
      {2, "w8/5x", eNdefKindUnsupported},
      {1, "Tx", eNdefKindUnsupported},
      {2, "T", eNdefKindUnsupported},
      {1, "w8/5", eNdefKindUnsupported},
      {4, "T", eNdefKindUnsupported},
      {0, "", eNdefKindUnsupported},
  };
  // The kind is taken twice, from a parsed record and from TNF and type alone, and both ways must
  // agree. strlen leaves the closing zero out, as the type in a record has none.
  for (const auto& row : rows) {
    const tBytes record = shortRecord(row.tnf, row.type, {0x01});
    NdefRecord parsed;
    ASSERT_TRUE(ndef_ParseRecord(record.data(), record.size(), parsed)) << row.type;
    EXPECT_EQ(parsed.kind, row.kind) << int{row.tnf} << " " << row.type;
    EXPECT_EQ(parsed.kind, ndef_Kind(row.tnf, reinterpret_cast<const uint8_t*>(row.type), strlen(row.type)));
  }
}

TEST(NdefRecord, FieldsOfShortLongAndIdentifiedRecords)
{
  // A long record (4-byte length) with an ID, then a short one that ends the message.
  tBytes message = {0x88 | 0x01, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02, 'U', 'i', 'd', 0x03, 'a', 'b'};
  // The long record above has 1 + 1 + 4 + 1 header bytes, 1 of type, 2 of ID and 3 of payload: 13
  // in all. Flags 0x40 leave MB off here, because the message has already begun.
  const tBytes last = shortRecord(2, "w8/5", bytes("hello"), 0x40);
  message.insert(message.end(), last.begin(), last.end());

  NdefRecord first;
  ASSERT_TRUE(ndef_ParseRecord(message.data(), message.size(), first));
  EXPECT_EQ(first.kind, eNdefKindUri);
  // The ID bytes are followed directly by the payload, so the string must be bounded by idLength;
  // there is no closing zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(first.id), first.idLength), "id");
  EXPECT_EQ(first.payloadLength, 3u);
  EXPECT_EQ(first.payload[0], 0x03);
  EXPECT_FALSE(first.last());
  // Asserted, because the second parse starts at this offset and would otherwise begin in the
  // middle of a record.
  ASSERT_EQ(ndef_NextRecord(first), 13u);

  NdefRecord second;
  ASSERT_TRUE(ndef_ParseRecord(message.data() + 13, message.size() - 13, second));
  EXPECT_EQ(second.kind, eNdefKindTextToSpeak);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(second.payload), second.payloadLength), "hello");
  EXPECT_TRUE(second.last());
  // 0 means that no record follows, not that the record is empty: this one is 3 + 4 + 5 = 12 bytes
  // long, which makes the message 13 + 12 = 25.
  EXPECT_EQ(ndef_NextRecord(second), 0u);
  EXPECT_EQ(ndef_MessageSize(message.data(), message.size()), message.size());

  std::vector<NdefRecordKind> visited;
  EXPECT_TRUE(ndef_ForEachRecord(message.data(), message.size(), [&](const NdefRecord& r) { visited.push_back(r.kind); }));
  EXPECT_EQ(visited, (std::vector<NdefRecordKind>{eNdefKindUri, eNdefKindTextToSpeak}));
}

TEST(NdefRecord, MalformedMessagesAreNotComplete)
{
  const tBytes good = shortRecord(1, "T", {0x02, 'r', 'u', 'x'});
  const struct {
    const char* what;
    tBytes message;
  } rows[] = {
      {"empty", {}},
      {"header only", {0xD1}},
      {"payload cut", tBytes(good.begin(), good.end() - 1)},
      {"no ME", shortRecord(1, "T", {0x00}, 0x80)},
      {"type past the end", {0xD1, 0x09, 0x00, 'T'}},
      {"long length past the end", {0xC1, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 'T'}},
      {"long length cut", {0xC1, 0x01, 0x00, 0x00}},
      {"ID length missing", {0xD9, 0x01, 0x00}},
      {"ID past the end", {0xD9, 0x01, 0x00, 0x05, 'T', 'i'}},
      {"second record cut", [&] {
         // The first record is whole but lacks ME, so the check has to go on to the second, which
         // announces 16 payload bytes and brings none.
         tBytes m = shortRecord(1, "T", {0x00}, 0x80);
         m.insert(m.end(), {0x51, 0x01, 0x10, 'T'});
         return m;
       }()},
  };
  for (const auto& row : rows) {
    EXPECT_FALSE(ndef_MessageComplete(row.message.data(), row.message.size())) << row.what;
    // FAIL in the visitor means that not even a good first record may be handed out, so the
    // message must be checked to its end before the first call. The row with the cut second record
    // depends on this.
    EXPECT_FALSE(ndef_ForEachRecord(row.message.data(), row.message.size(), [](const NdefRecord&) { FAIL(); }))
        << row.what;
  }
  // Trailing bytes after the ME record are not part of the message.
  tBytes trailing = good;
  // 8 good bytes and 3 more make 11; the size must still come out as 8, as the walk stops at ME.
  trailing.insert(trailing.end(), {0x00, 0x00, 0x00});
  EXPECT_EQ(ndef_MessageSize(trailing.data(), trailing.size()), good.size());
}

TEST(NdefPayload, TextSkipsStatusAndLanguageWithinThePayload)
{
  const struct {
    tBytes payload;
    std::string text;
  } rows[] = {
      {{0x02, 'r', 'u', 'h', 'e', 'l', 'l', 'o'}, "hello"},
      {{0x82, 'e', 'n', 'x'}, "x"},   // UTF-16 flag is not part of the length
      {{0x05, 'r', 'u'}, ""},          // language code longer than the payload
      {{0x02, 'r', 'u'}, ""},
      {{}, ""},
  };
  // The low bits of the status byte give the length of the language code: 0x82 still means 2, so 1
  // + 2 bytes are skipped and "x" is left. An empty payload has no status byte to read and gives
  // an empty text.
  for (const auto& row : rows) EXPECT_EQ(ndef_TextOf(row.payload.data(), row.payload.size()), row.text);
}

TEST(NdefPayload, UriPrefixNames)
{
  const char* const expected[] = {"", "http://www.", "https://www.", "http://", "https://", "tel:", "mailto:"};
  // The code is the index into the table, so the bound must follow the number of entries; 7 is the
  // first code past them.
  for (uint8_t code = 0; code < 7; ++code) EXPECT_STREQ(ndef_UriPrefix(code), expected[code]);
  EXPECT_STREQ(ndef_UriPrefix(7), "!!!unknown!!!");
  EXPECT_STREQ(ndef_UriPrefix(0xFF), "!!!unknown!!!");
}

TEST(NdefPayload, WifiTypeNames)
{
  const struct {
    uint8_t code;
    const char* auth;
    const char* encryption;
  } rows[] = {
      {0x01, "Open", "None"},          {0x02, "WPA-Personal", "WEP"}, {0x04, "Shared", "TKIP"},
      {0x08, "WPA-Enterprise", "AES"}, {0x10, "WPA2-Enterprise", "AES/TKIP"},
      {0x20, "WPA2-Personal", "unknown"}, {0x03, "unknown", "unknown"}, {0x00, "unknown", "unknown"},
  };
  // One code is looked up in both name tables. Values are matched whole and not bit by bit: 0x03
  // is unknown although 0x01 and 0x02 both have names, and 0x20 has a name only as an
  // authentication type.
  for (const auto& row : rows) {
    EXPECT_STREQ(ndef_WifiAuthName(row.code), row.auth) << int{row.code};
    EXPECT_STREQ(ndef_WifiEncryptionName(row.code), row.encryption) << int{row.code};
  }
}

TEST(NdefPayload, WifiCredentialIsWalkedPastUnknownAttributes)
{
  // An attribute is a 2-byte number, a 2-byte length with the high byte first, and the value. The
  // sizes here are 5, 8, 7, 6, 6 and 10, together 42 bytes.
  const tBytes inner = {0x10, 0x26, 0x00, 0x01, 0x01,                      // network index
                        0x10, 0x45, 0x00, 0x04, 'H', 'o', 'm', 'e',        // SSID
                        0x10, 0x49, 0x00, 0x03, 0x00, 0x37, 0x2A,          // vendor extension
                        0x10, 0x03, 0x00, 0x02, 0x00, 0x20,                // WPA2-Personal
                        0x10, 0x0F, 0x00, 0x02, 0x00, 0x08,                // AES
                        0x10, 0x27, 0x00, 0x06, 's', 'e', 'c', 'r', 'e', 't'};
  // The outer length is written as a zero byte and one size byte, which holds as long as the inner
  // attributes stay below 256 bytes.
  tBytes wrapped = {0x10, 0x0E, 0x00, static_cast<uint8_t>(inner.size())};
  wrapped.insert(wrapped.end(), inner.begin(), inner.end());

  // The attributes must be found inside the credential wrapper as well as when they stand bare in
  // the payload.
  for (const tBytes* payload : std::vector<const tBytes*>{&wrapped, &inner}) {
    const NdefWifiCredential credential = ndef_WifiCredential(payload->data(), payload->size());
    EXPECT_EQ(credential.ssid, "Home");
    EXPECT_EQ(credential.key, "secret");
    ASSERT_TRUE(credential.hasAuthentication);
    EXPECT_EQ(credential.authentication, 0x20);
    ASSERT_TRUE(credential.hasEncryption);
    EXPECT_EQ(credential.encryption, 0x08);
  }

  // An attribute running past the payload ends the walk; what came before stays.
  tBytes cut(inner.begin(), inner.begin() + 13);
  // The 13 bytes kept are the network index and the SSID. The key then announces 0x40 bytes but
  // has one, and that single byte must not show up as a key.
  cut.insert(cut.end(), {0x10, 0x27, 0x00, 0x40, 'k'});
  const NdefWifiCredential partial = ndef_WifiCredential(cut.data(), cut.size());
  EXPECT_EQ(partial.ssid, "Home");
  EXPECT_EQ(partial.key, "");
}
