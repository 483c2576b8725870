// Tags read by the simulated reader while the program listens: the text handed out through
// the bridge, the Bluetooth label and what stopping drops, and boards without the reader.
#include "connectivity/nfctags/tests/nfc_tag_fixture.h"

#include "app/bridge/nfc_hooks.h"

#include <array>
#include <cstring>

using namespace nfc_tag_test;

namespace {

constexpr std::array<uint8_t, 6> kTagsAddress{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};

class NfcTagListen : public cNfcTagTest {};

class NfcTagOtherBoard : public cNfcTagTest {
protected:
  NfcTagOtherBoard() : cNfcTagTest(300) {}
};

// The message in a buffer as boardctl hands it on: 65536 bytes, zero past its end.
tBytes inReaderBuffer(const tBytes& message)
{
  // The callback gets a pointer and no length, so the buffer has the full size. The message must
  // fit in 65536 bytes, as memcpy does not check.
  tBytes buffer(65536, 0);
  std::memcpy(buffer.data(), message.data(), message.size());
  return buffer;
}

}  // namespace

// Without the flag a fetch leaves the text in place, so two in a row both give "hello". With it
// the text is returned once more and then dropped, and the next fetch reports none.
TEST_F(NfcTagListen, TextIsHandedOutUntilFetchedWithTheClearFlag)
{
  present(ndef_message({sNdefRecordSpec{kNdefTnfWellKnown, "T", {0x02, 'e', 'n', 'h', 'e', 'l', 'l', 'o'}}}));
  EXPECT_FALSE(triggered());
  bool available = false;
  EXPECT_EQ(tagText(false, &available), L"hello");
  EXPECT_TRUE(available);
  EXPECT_EQ(tagText(false, &available), L"hello");
  EXPECT_TRUE(available);
  EXPECT_EQ(tagText(true, &available), L"hello");
  EXPECT_TRUE(available);
  EXPECT_EQ(tagText(true, &available), L"");
  EXPECT_FALSE(available);
}

TEST_F(NfcTagListen, TextToSpeakIsTakenWholeAndReplacesAnEarlierText)
{
  present(ndef_message({ndef_text_record("first")}));
  // "Книга на полке" as the tag holds it in UTF-8.
  present(ndef_message({ndef_speak_record("\xd0\x9a\xd0\xbd\xd0\xb8\xd0\xb3\xd0\xb0 \xd0\xbd\xd0\xb0 "
                                          "\xd0\xbf\xd0\xbe\xd0\xbb\xd0\xba\xd0\xb5")}));
  // The first text was not fetched before the second came, so seeing only the second shows that
  // texts are replaced, not queued. Its 26 UTF-8 bytes come out as 14 wide characters.
  EXPECT_EQ(tagText(true), L"\u041a\u043d\u0438\u0433\u0430 \u043d\u0430 \u043f\u043e\u043b\u043a\u0435");
}

TEST_F(NfcTagListen, ALabelClicksAndIsHandedOutOnce)
{
  present(ndef_message({ndef_bluetooth_record(kTagsAddress, "Headset 1234")}));
  EXPECT_EQ(spoken(), Ids{"signal 1"});
  NfcBtRecord record{};
  ASSERT_TRUE(label(record));
  EXPECT_EQ(std::vector<uint8_t>(record.begin(), record.begin() + 6), std::vector<uint8_t>(kTagsAddress.begin(), kTagsAddress.end()));
  EXPECT_EQ(nfcBtRecordName(record), "Headset 1234");
  // The first fetch took the label with it; there is no flag to leave it in place as there is for
  // a text.
  EXPECT_FALSE(label(record));
}

TEST_F(NfcTagListen, StoppingDropsTheLabelButKeepsTextAndNetwork)
{
  present(ndef_message({ndef_text_record("kept"), ndef_wifi_record("Home", kWscAuthWpa2Personal, kWscEncryptionAes, "pw123456"),
                        ndef_bluetooth_record(kTagsAddress, "Phones")}));
  bridge().nfc_stop_listen();
  NfcBtRecord record{};
  EXPECT_FALSE(label(record));
  // Not listening, the text is not handed out, nor is a tag taken.
  bool available = true;
  // The flag starts as true, so a false afterwards can only come from the call.
  tagText(false, &available);
  EXPECT_FALSE(available);
  const tBytes late = inReaderBuffer(ndef_message({ndef_text_record("late")}));
  nfcTagCallback(1, const_cast<uint8_t*>(late.data()));
  EXPECT_FALSE(triggered());

  // Listening again makes the text from before the stop available, and not "late", which came in
  // between.
  bridge().nfc_start_listen();
  EXPECT_EQ(tagText(true), L"kept");
  newLines();
  nfcSaveWifiNetwork();
  EXPECT_EQ(heard(), (Ids{"NETWORK_SAVED", "text:Home"}));
}

// A tag is taken only for event 1 with a buffer: events 0 and 2 come with one here, and event 1
// comes with null.
TEST_F(NfcTagListen, ReaderEventsWithoutAMessageChangeNothing)
{
  const tBytes record(40, 0);
  nfcTagCallback(0, const_cast<uint8_t*>(record.data()));
  nfcTagCallback(2, const_cast<uint8_t*>(record.data()));
  nfcTagCallback(1, nullptr);
  EXPECT_FALSE(triggered());
  EXPECT_EQ(tagText(false), L"");
}

TEST_F(NfcTagOtherBoard, NothingListensAndEveryQueryFails)
{
  // Emptied first, so that a network found at the end could only come from this test.
  settings().cleanPrefferedNets();
  EXPECT_EQ(m_board.bus().gpio().level(cNfcControllerModel::kVenPin), 0);
  // All three kinds are in one message, so each query below would have something to give if the
  // tag were taken.
  const tBytes message = inReaderBuffer(ndef_message({ndef_text_record("text"), ndef_wifi_record("Net", 1, 1, ""),
                                                      ndef_bluetooth_record(kTagsAddress, "Dev")}));
  nfcTagCallback(1, const_cast<uint8_t*>(message.data()));
  EXPECT_FALSE(triggered());
  bool available = true;
  tagText(true, &available);
  EXPECT_FALSE(available);
  NfcBtRecord record{};
  EXPECT_FALSE(label(record));
  nfcSaveWifiNetwork();
  std::vector<PrefferedNet> nets;
  ASSERT_TRUE(settings().readPrefferedNets(nets));
  EXPECT_TRUE(nets.empty());
  EXPECT_EQ(spoken(), Ids{});
}
