/*
 * Feeds NDEF messages piece by piece into the pull callback and checks what reaches the
 * application and the log. The callback gets a piece, its size and the announced total, gathers
 * the pieces and passes a complete, well-formed message to the sink as one event 1. The gathered
 * bytes live outside the fixture, so a reset has to come before each test and between two tags.
 * After the delivery the records are logged by kind, which is why the tests wait for a log line
 * before they count events.
 */
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/nfc_ndef.h"
#include "boardctl/nfc/tests/cNfcEvents.h"
#include "platform/board/nfc/ndef_encoder.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

class NdefReassembly : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    // Drops pieces that an earlier test may have left pending; they would otherwise count towards
    // the first message here.
    nfc_NdefReset();
    nfc_NdefSetSink(&cNfcEvents::callback);
  }
  // The sink is taken away while m_events still exists, as members are destroyed after TearDown.
  void TearDown() override { nfc_NdefSetSink(nullptr); }

  // Hands the message on in pieces of the given sizes (the rest as the last piece).
  static void pull(tBytes message, const std::vector<size_t>& sizes, size_t announced = 0)
  {
    // An announced size of 0 stands for the true size of the message. With no sizes given, the
    // whole message goes out as one piece.
    const unsigned total = static_cast<unsigned>(announced != 0 ? announced : message.size());
    size_t at = 0;
    for (size_t size : sizes) {
      nfc_NdefPullCallback(message.data() + at, static_cast<unsigned short>(size), total);
      at += size;
    }
    if (at < message.size()) {
      nfc_NdefPullCallback(message.data() + at, static_cast<unsigned short>(message.size() - at), total);
    }
  }

  // Events may only be counted once the logger shows the call is over.
  std::vector<cNfcEvents::sEvent> eventsAfter(const std::string& line)
  {
    EXPECT_TRUE(m_log.waitFor(line));
    // Zero events and zero time: this takes what has arrived so far and does not wait.
    return cNfcEvents::waitFor(0, std::chrono::milliseconds(0));
  }

  cNfcEvents m_events;
  cBoardLogCapture m_log;
};

} // namespace

TEST_F(NdefReassembly, MessageInThreePiecesIsDeliveredOnceWhole)
{
  const tBytes message = ndef_message({ndef_speak_record(std::string(600, 'a'))});
  // 600 characters make a message longer than 512 bytes, so two pieces of 256 leave a rest and the
  // callback runs three times.
  pull(message, {256, 256});
  const auto events = eventsAfter("Received complete Ndef fragmented message");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 1);
  EXPECT_EQ(events[0].data, message);
  // The first piece logs the total and what is pending, the second just what is pending. A count
  // of 1 shows that neither line is repeated.
  EXPECT_EQ(m_log.count("Receiving Ndef fragmented message (size = " + std::to_string(message.size()) +
                        " bytes), pending reception of " + std::to_string(message.size() - 256) + " bytes"),
            1u);
  EXPECT_EQ(m_log.count("Receiving Ndef fragmented message, pending reception of " +
                        std::to_string(message.size() - 512) + " bytes"),
            1u);
  // The payload is logged as hex bytes, and 0x61 is the letter a.
  EXPECT_TRUE(m_log.waitFor("TTS Handover payload: 0x61, 0x61"));
}

TEST_F(NdefReassembly, MalformedOrCutMessagesAreNotDelivered)
{
  const tBytes good = ndef_message({ndef_text_record("word", "en")});
  const struct {
    const char* what;
    tBytes message;
  } rows[] = {
      {"payload cut short", tBytes(good.begin(), good.end() - 2)},
      {"no ME record", {0x91, 0x01, 0x01, 'T', 0x00}},
      {"type runs past the end", {0xD1, 0x30, 0x01, 'T', 0x00}},
      {"long length wraps", {0xC1, 0x01, 0xFF, 0xFF, 0xFF, 0xFE, 'T', 0x00}},
  };
  // The long length is the sly row: 6 header bytes, 1 of type and 0xFFFFFFFE of payload come to 5
  // in 32-bit arithmetic, which would seem to fit into the 8 bytes given. It must be refused all
  // the same.
  for (const auto& row : rows) {
    pull(row.message, {});
    EXPECT_TRUE(m_log.waitFor("NFC: NDEF message of " + std::to_string(row.message.size()) +
                              " bytes is malformed, not delivered"))
        << row.what;
  }
  // Pieces announcing more than the 65536-byte buffer holds are refused at the first piece.
  const tBytes piece(256, 0xD1);
  // The announced total decides, not the piece: 256 bytes would fit, 70000 do not.
  nfc_NdefPullCallback(const_cast<uint8_t*>(piece.data()), 256, 70000);
  EXPECT_TRUE(m_log.waitFor("Provisioned buffer size too small"));
  nfc_NdefPullCallback(nullptr, 0, 0);
  EXPECT_TRUE(m_log.waitFor("Provisioned buffer size too small or NDEF message empty"));
  // Only now that every line is in: nothing was delivered.
  EXPECT_TRUE(cNfcEvents::waitFor(0, std::chrono::milliseconds(0)).empty());
}

TEST_F(NdefReassembly, MessageCutOffByARemovedTagIsNotJoinedToTheNext)
{
  const tBytes first = ndef_message({ndef_speak_record(std::string(400, 'x'))});
  // More than 400 bytes are announced and 256 arrive, so the reassembly is left waiting for the
  // rest when the reset comes.
  nfc_NdefPullCallback(const_cast<uint8_t*>(first.data()), 256, static_cast<unsigned>(first.size()));
  nfc_NdefReset();
  const tBytes second = ndef_message({ndef_text_record("next", "en")});
  pull(second, {});
  const auto events = eventsAfter("Text record: next");
  // One event with exactly the second message: nothing of the x bytes may stand in front of it.
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, second);
}

TEST_F(NdefReassembly, PiecesBeyondTheAnnouncedSizeAreCutToIt)
{
  // The last piece is longer than what was pending; the copy stops at the announced size.
  tBytes message = ndef_message({ndef_speak_record(std::string(300, 'b'))});
  const size_t size = message.size();
  // The 100 bytes of 0xEE stand for data past the message; they go out with the second piece while
  // the total stays at the true size.
  message.resize(size + 100, 0xEE);
  nfc_NdefPullCallback(message.data(), 256, static_cast<unsigned>(size));
  nfc_NdefPullCallback(message.data() + 256, static_cast<unsigned short>(message.size() - 256),
                       static_cast<unsigned>(size));
  const auto events = eventsAfter("Received complete Ndef fragmented message");
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].data, tBytes(message.begin(), message.begin() + static_cast<long>(size)));
}

TEST_F(NdefReassembly, EachRecordIsLoggedByItsKind)
{
  // 0x07 has no known prefix, so the log shows the unknown mark in front of the address.
  const tBytes uri = {0x07, 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'o', 'r', 'g'};
  // The wrapper length 0x26 is 38: attributes of 8, 6, 6, 6 and 12 bytes.
  const tBytes vendorWifi = {0x10, 0x0E, 0x00, 0x26,                          // credential
                             0x10, 0x45, 0x00, 0x04, 'H', 'o', 'm', 'e',      // SSID
                             0x10, 0x49, 0x00, 0x02, 0xAB, 0xCD,              // vendor extension
                             0x10, 0x03, 0x00, 0x02, 0x00, 0x20,              // WPA2-Personal
                             0x10, 0x0F, 0x00, 0x02, 0x00, 0x08,              // AES
                             0x10, 0x27, 0x00, 0x08, 'p', '4', 's', 's', 'w', '0', 'r', 'd'};
  const tBytes message = ndef_message({
      {kNdefTnfWellKnown, "U", uri},
      {kNdefTnfWellKnown, "Hs", {0x12}},
      {kNdefTnfMedia, "application/vnd.wfa.wsc", vendorWifi},
      ndef_text_record("Привет мир", "ru"),
      {kNdefTnfMedia, "text/vcard", {'B', 'E', 'G', 'I', 'N'}},
      {kNdefTnfWellKnown, "Sp", {0xAA}},
  });
  pull(message, {});
  // The version byte 0x12 is printed by its halves as 1.2. The "Sp" record has a kind of its own,
  // yet it is logged as unsupported with its payload in hex.
  const char* const expected[] = {
      "URI record: !!!unknown!!!example.org", "Handover select version 1.2", "Received WIFI credentials:",
      "SSID = Home", "Authenticate Type: WPA2-Personal", "Encryption Type: AES", "Network key: ########",
      "Text record: Привет мир", "vCard: BEGIN", "Unsupported NDEF record, cannot parse: 0xaa",
  };
  for (const char* line : expected) EXPECT_TRUE(m_log.waitFor(line)) << line;
  EXPECT_EQ(m_log.count("NFC: --- NDEF record received:"), 6u);
  // The key must appear just as eight # signs, one for each character.
  EXPECT_EQ(m_log.count("p4ssw0rd"), 0u);
  // Six records are logged, but the application gets the message once and whole.
  ASSERT_EQ(cNfcEvents::waitFor(1).size(), 1u);
}
