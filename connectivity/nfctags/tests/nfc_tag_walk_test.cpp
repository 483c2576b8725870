// What the program takes from a tag's message: texts, Wi-Fi credentials and Bluetooth labels,
// from messages made by the simulator's tag encoder, well formed and damaged.
#include "connectivity/nfctags/nfc_tag_walk.h"

#include "platform/board/nfc/ndef_encoder.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

constexpr std::array<uint8_t, 6> kWalkAddress{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};

// Takes the text by its length. A char such as 0x82 may be negative, and the conversion to uint8_t
// brings it back to 0x82.
tBytes bytes(const std::string& text)
{
  return tBytes(text.begin(), text.end());
}

sNfcTagContent walk(const std::vector<sNdefRecordSpec>& records)
{
  const tBytes message = ndef_message(records);
  return nfcWalkTagMessage(message.data(), message.size());
}

// Sets the payload by hand instead of through ndef_text_record, so that a case can give a status
// byte that disagrees with the bytes after it.
sNdefRecordSpec textPayload(tBytes payload)
{
  return sNdefRecordSpec{kNdefTnfWellKnown, "T", std::move(payload)};
}

// The encoder's credential (network index, SSID, types, key and MAC inside the credential
// attribute) with a vendor extension put in front of the SSID.
sNdefRecordSpec wifiWithVendor(const std::string& ssid, const std::string& key)
{
  sNdefRecordSpec record = ndef_wifi_record(ssid, kWscAuthWpa2Personal, kWscEncryptionAes, key);
  // Type 0x1049, length 0x0006 and six value bytes: the walk has to step over 4 + 6 = 10 bytes to
  // reach the SSID.
  const tBytes vendor{0x10, 0x49, 0x00, 0x06, 0x00, 0x37, 0x2A, 0x00, 0x01, 0x20};
  // After the credential header (4) and the network index (5).
  record.payload.insert(record.payload.begin() + 9, vendor.begin(), vendor.end());
  return record;
}

// The same attributes without the credential header around them.
sNdefRecordSpec wifiBare(const std::string& ssid, const std::string& key)
{
  sNdefRecordSpec record = ndef_wifi_record(ssid, kWscAuthOpen, kWscEncryptionNone, key);
  record.payload.erase(record.payload.begin(), record.payload.begin() + 4);
  return record;
}

// Takes the payload raw, so that a case can set each length byte itself and make it overrun.
sNdefRecordSpec oob(tBytes payload)
{
  return sNdefRecordSpec{kNdefTnfMedia, "application/vnd.bluetooth.ep.oob", std::move(payload)};
}

std::string addressOf(const NfcBtRecord& record)
{
  // Six pairs of digits and five colons make 17 characters, and the terminator takes the 18th.
  char text[18];
  std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", record[0], record[1], record[2], record[3],
                record[4], record[5]);
  return text;
}

}  // namespace

// The low six bits of the status byte give the length of the language code, and the text starts
// after it: 0x02 skips "en" and leaves "hello", 0x82 still means two bytes, and 0x3F asks for 63
// where two follow. The literals are split after the escape because the "e" would otherwise be
// read as another hex digit.
TEST(NfcTagWalk, TextRecordsGiveTheTextAfterTheLanguageCode)
{
  const std::string cyrillic = "\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0";  // "Книга"
  const struct {
    const char* name;
    std::vector<sNdefRecordSpec> records;
    std::optional<std::string> text;
  } cases[] = {
      {"status 0x02, two-letter code, five-letter word", {textPayload(bytes("\x02" "enhello"))}, "hello"},
      {"Russian text", {ndef_text_record(cyrillic, "ru")}, cyrillic},
      {"five-letter language code", {ndef_text_record("word", "en-GB")}, "word"},
      {"UTF-16 flag is not a length", {textPayload(bytes("\x82" "enword"))}, "word"},
      {"code fills the payload", {textPayload(bytes("\x02" "en"))}, ""},
      {"code overruns the payload", {textPayload(bytes("\x05" "en"))}, std::nullopt},
      {"no status byte", {textPayload({})}, std::nullopt},
      {"w8/5 is spoken whole", {ndef_speak_record("\x02" "enhello")}, "\x02" "enhello"},
      {"a later text replaces an earlier one", {ndef_text_record("first"), ndef_speak_record("second")}, "second"},
      {"an overrunning text leaves the earlier one", {ndef_speak_record("kept"), textPayload(bytes("\x3F" "ru"))},
       "kept"},
  };
  for (const auto& c : cases) {
    // Compares optionals, so an empty text and no text differ: a code that just fills the payload
    // gives "", one that overruns it gives nothing.
    EXPECT_EQ(walk(c.records).text, c.text) << c.name;
  }
}

// An attribute is a two-byte type, a two-byte length and the value; 0x1045 gives the SSID and
// 0x1027 the key, independently of each other. In the overrun case the key claims 0x40 = 64 bytes
// with one left, so the walk stops there, but the SSID taken before it stays.
TEST(NfcTagWalk, WifiCredentialsAreTakenWithOrWithoutTheCredentialHeader)
{
  const struct {
    const char* name;
    sNdefRecordSpec record;
    std::optional<std::string> ssid;
    std::optional<std::string> key;
  } cases[] = {
      {"inside the credential", ndef_wifi_record("Home", kWscAuthWpa2Personal, kWscEncryptionAes, "secret12"), "Home",
       "secret12"},
      {"vendor extension walked past", wifiWithVendor("Office", "k3y-k3y!"), "Office", "k3y-k3y!"},
      {"no credential header", wifiBare("Cafe", "latte"), "Cafe", "latte"},
      {"open network", wifiBare("Free", ""), "Free", ""},
      {"no SSID", sNdefRecordSpec{kNdefTnfMedia, "application/vnd.wfa.wsc", {0x10, 0x27, 0x00, 0x02, 'p', 'w'}},
       std::nullopt, "pw"},
      {"a value running past the payload ends the walk",
       sNdefRecordSpec{kNdefTnfMedia, "application/vnd.wfa.wsc",
                       {0x10, 0x45, 0x00, 0x03, 'N', 'e', 't', 0x10, 0x27, 0x00, 0x40, 'k'}},
       "Net", std::nullopt},
      // Only the low byte of a length counts, so a length of 0x0104 walks 4 bytes on.
      {"low byte of the length",
       sNdefRecordSpec{kNdefTnfMedia, "application/vnd.wfa.wsc",
                       {0x10, 0x45, 0x01, 0x04, 'L', 'o', 'w', '1', 0x10, 0x27, 0x00, 0x01, 'x'}},
       "Low1", "x"},
  };
  for (const auto& c : cases) {
    const sNfcTagContent content = walk({c.record});
    EXPECT_EQ(content.ssid, c.ssid) << c.name;
    EXPECT_EQ(content.key, c.key) << c.name;
    EXPECT_FALSE(content.text) << c.name;
  }
}

// A field is a length, a type and its data, and the length counts the type: 0x03, 0x09, 'O', 'K'
// is a two-letter name. Unlike in the Wi-Fi walk, an overrunning field costs the whole label, even
// when a good name came before it.
TEST(NfcTagWalk, BluetoothLabelsCarryTheAddressAndTheCompleteName)
{
  // Two length bytes, then the address with its last byte first. The length stays zero in these
  // cases and labels are still expected, so the result must not depend on it.
  const tBytes head{0x00, 0x00, 0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00};
  auto with = [&head](const tBytes& fields) {
    tBytes payload = head;
    payload.insert(payload.end(), fields.begin(), fields.end());
    return oob(payload);
  };
  const std::string name200(200, 'n');
  const struct {
    const char* name;
    sNdefRecordSpec record;
    std::optional<std::string> device;  // none: no label
  } cases[] = {
      {"name of 12 bytes", ndef_bluetooth_record(kWalkAddress, "Headset 1234"), "Headset 1234"},
      {"name over 127 bytes", ndef_bluetooth_record(kWalkAddress, name200), std::string(127, 'n')},
      {"no name", with({}), ""},
      {"other fields skipped", with({0x04, 0x0D, 0x04, 0x04, 0x20, 0x03, 0x09, 'A', 'B'}), "AB"},
      {"zero length ends the fields", with({0x03, 0x09, 'O', 'K', 0x00, 0x05, 0x09}), "OK"},
      {"a later name replaces a longer one", with({0x04, 0x09, 'L', 'o', 'n', 0x02, 0x09, 'S'}), "S"},
      {"overrunning field", with({0x03, 0x09, 'O', 'K', 0x09, 0x09, 'c', 'u', 't'}), std::nullopt},
      {"overrunning name", with({0x20, 0x09, 'H', 'e', 'a', 'd'}), std::nullopt},
      {"shorter than 8 bytes", oob({0x07, 0x00, 0x13, 0x71, 0xDA, 0x7D, 0x1A}), std::nullopt},
  };
  for (const auto& c : cases) {
    const sNfcTagContent content = walk({c.record});
    // Fatal, because the lines below read through both optionals; the continue then leaves out the
    // cases where neither side has a label.
    ASSERT_EQ(content.btLabel.has_value(), c.device.has_value()) << c.name;
    if (!content.btLabel) continue;
    EXPECT_EQ(addressOf(*content.btLabel), "00:1A:7D:DA:71:13") << c.name;
    EXPECT_EQ(nfcBtRecordName(*content.btLabel), *c.device) << c.name;
    // The last byte must be zero even for the 200-byte name, which is cut to 127 bytes, so the
    // name still has its terminator.
    EXPECT_EQ(content.btLabel->back(), 0) << c.name;
  }
}

TEST(NfcTagWalk, TheWalkEndsAtTheLastRecordAndIgnoresOtherKinds)
{
  // The poster holds a text record of its own, which must not come out as the tag's text. "w8/"
  // and "w8/55" are one character off the speak type "w8/5". The speak record comes last, so its
  // text also shows that the walk got past the others.
  tBytes message = ndef_message({
      sNdefRecordSpec{kNdefTnfWellKnown, "U", {0x04, 'e', 'x', '.', 'o', 'r', 'g'}},
      sNdefRecordSpec{kNdefTnfWellKnown, "Sp", ndef_message({ndef_text_record("poster")})},
      sNdefRecordSpec{kNdefTnfMedia, "text/vcard", bytes("BEGIN:VCARD\nEND:VCARD")},
      sNdefRecordSpec{kNdefTnfMedia, "application/vnd.bluetooth.le.oob", {0x08, 0x1B, 1, 2, 3, 4, 5, 6, 0}},
      sNdefRecordSpec{kNdefTnfMedia, "w8/", bytes("short type")},
      sNdefRecordSpec{kNdefTnfMedia, "w8/55", bytes("long type")},
      ndef_speak_record("spoken"),
  });
  // A second whole message behind the first: its text or its SSID would show up if the walk ran
  // on.
  const tBytes after = ndef_message({ndef_speak_record("after the end"), ndef_wifi_record("Late", 1, 1, "")});
  message.insert(message.end(), after.begin(), after.end());
  sNfcTagContent content = nfcWalkTagMessage(message.data(), message.size());
  EXPECT_EQ(content.text, "spoken");
  EXPECT_FALSE(content.ssid);
  EXPECT_FALSE(content.btLabel);

  // A record cut off by the end of the bytes is not read, nor anything after it.
  const tBytes cut = ndef_message({ndef_wifi_record("Home", 1, 1, "k"), ndef_speak_record("never")});
  // One byte less damages only the last record, so the network before it is still read.
  content = nfcWalkTagMessage(cut.data(), cut.size() - 1);
  EXPECT_EQ(content.ssid, "Home");
  EXPECT_FALSE(content.text);
  // Five bytes end inside the first record, whose type name alone has 23 characters.
  content = nfcWalkTagMessage(cut.data(), 5);
  EXPECT_FALSE(content.ssid);
}

TEST(NfcTagWalk, OneTagCanCarryEveryKind)
{
  // One record of each kind; each must fill its own fields without clearing those of the others.
  const sNfcTagContent content = walk({ndef_text_record("hello", "en"), ndef_wifi_record("Home", 0x20, 0x08, "pw"),
                                       ndef_bluetooth_record(kWalkAddress, "Phones")});
  EXPECT_EQ(content.text, "hello");
  EXPECT_EQ(content.ssid, "Home");
  EXPECT_EQ(content.key, "pw");
  ASSERT_TRUE(content.btLabel);
  EXPECT_EQ(nfcBtRecordName(*content.btLabel), "Phones");
}
