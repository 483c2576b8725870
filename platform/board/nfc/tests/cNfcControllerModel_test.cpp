/*
 * Drives the NFC controller model through its write and read calls and its two GPIO lines, and
 * checks the NDEF encoder byte for byte. The fixture raises VEN before each test, and bringUp()
 * then takes the controller through reset to discovery, which the tag tests need before they
 * present anything. Answers and notifications come out of one queue in order, so a test must read
 * each packet before it can see the next. The encoder tests need no controller and compare whole
 * records with bytes worked out by hand.
 */
#include "platform/board/nfc/cNfcControllerModel.h"
#include "platform/board/nfc/ndef_encoder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

// The controller on its own, driven as the host would: packets written whole, answers read
// header first.
class NfcController : public testing::Test {
protected:
  void SetUp() override { m_gpio.setLevel(cNfcControllerModel::kVenPin, 1); }

  bool send(tBytes packet) { return m_controller.write(packet.data(), packet.size()); }

  // The next packet the controller has, or nothing.
  tBytes receive()
  {
    // With IRQ low there is nothing to fetch, so a missing answer shows up as an empty packet
    // instead of a failed read.
    if (irq() == 0) return {};
    tBytes header(3);
    EXPECT_TRUE(m_controller.read(header.data(), 3));
    // The third header byte is the payload length, which sizes the second read.
    tBytes payload(header[2]);
    if (!payload.empty()) {
      EXPECT_TRUE(m_controller.read(payload.data(), payload.size()));
    }
    header.insert(header.end(), payload.begin(), payload.end());
    return header;
  }

  int irq() const { return m_gpio.level(cNfcControllerModel::kIrqPin); }

  // Reset, initialisation, discovery map and discovery, each answered OK.
  void bringUp()
  {
    // Byte 0 is 0x20 for core commands and 0x21 for RF ones, byte 1 the command and byte 2 the
    // payload length. The map entry ties protocol 2 (Type 2 tag) in poll mode to interface 1.
    const tBytes commands[] = {{0x20, 0x00, 0x01, 0x01},
                               {0x20, 0x01, 0x02, 0x00, 0x00},
                               {0x21, 0x00, 0x04, 0x01, 0x02, 0x01, 0x01},
                               {0x21, 0x03, 0x03, 0x01, 0x00, 0x01}};
    for (const tBytes& command : commands) {
      // ASSERT_ macros return from the function they stand in, so this helper has to return void.
      ASSERT_TRUE(send(command));
      const tBytes answer = receive();
      ASSERT_GE(answer.size(), 4u);
      // A response repeats the command's group under the response type: 0x21 is answered by 0x41.
      EXPECT_EQ(answer[0], 0x40 | (command[0] & 0x0F));
      EXPECT_EQ(answer[3], 0x00) << int{command[1]};
      // Reset alone brings a second packet; left unread, it would be taken for the answer to the
      // next command.
      if (command[1] == 0x00 && command[0] == 0x20) {
        EXPECT_EQ(receive()[0], 0x60);  // CORE_RESET_NTF
      }
    }
  }

  // READ of the block on the active tag.
  tBytes readBlock(uint8_t block)
  {
    // A data packet on connection 0 with two payload bytes: the tag's READ command 0x30 and the
    // block number.
    EXPECT_TRUE(send({0x00, 0x00, 0x02, 0x30, block}));
    return receive();
  }

  // Declared ahead of the controller, which is built on a reference to it and is destroyed first.
  cGpioModel m_gpio;
  cNfcControllerModel m_controller{m_gpio};
};

} // namespace

TEST_F(NfcController, HeldInResetWhileVenIsLow)
{
  // SetUp() has already raised VEN, so the reset state has to be entered by hand.
  m_gpio.setLevel(cNfcControllerModel::kVenPin, 0);
  uint8_t byte = 0;
  EXPECT_FALSE(send({0x20, 0x00, 0x01, 0x01}));
  EXPECT_FALSE(m_controller.read(&byte, 1));
  EXPECT_EQ(irq(), 0);

  m_gpio.setLevel(cNfcControllerModel::kVenPin, 1);
  bringUp();
  EXPECT_TRUE(m_controller.initialised());
  // Dropping VEN forgets everything and lowers IRQ.
  m_controller.presentTags({{{0x04, 1, 2, 3, 4, 5, 6}, {}}});
  // The tag's notification is left unread on purpose, so that dropping VEN has a pending packet to
  // discard.
  EXPECT_EQ(irq(), 1);
  m_gpio.setLevel(cNfcControllerModel::kVenPin, 0);
  EXPECT_FALSE(m_controller.read(&byte, 1));
  EXPECT_EQ(irq(), 0);
  EXPECT_FALSE(m_controller.initialised());
}

TEST_F(NfcController, TagIsActivatedAndItsMemoryReadUntilItGoes)
{
  bringUp();
  const tBytes ndef = ndef_message({ndef_text_record("hi", "en")});
  m_controller.presentTags({{{0x04, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6}, ndef}});
  const tBytes activated = receive();
  // Three header bytes, seven fixed fields, two SENS_RES bytes, the UID length and the seven UID
  // bytes; the last UID byte therefore sits at 3 + 16.
  ASSERT_GE(activated.size(), 3u + 7 + 2 + 1 + 7);
  EXPECT_EQ(tBytes(activated.begin(), activated.begin() + 2), (tBytes{0x61, 0x05}));
  EXPECT_EQ(activated[3 + 2], 0x02);  // protocol T2T
  EXPECT_EQ(activated[3 + 9], 7);     // NFCID1 length
  EXPECT_EQ(activated[3 + 16], 0xA6);

  // Block 0: UID, check bytes, lock bytes, capability container.
  const tBytes header = readBlock(0);
  // One READ returns four blocks of four bytes, and a status byte follows them: 17 bytes of
  // payload.
  ASSERT_EQ(header.size(), 3u + 17);
  EXPECT_EQ(header[3], 0x04);
  EXPECT_EQ(header[3 + 12], 0xE1);
  EXPECT_EQ(header[3 + 16], 0x00);  // status of the exchange
  // Block 4: the NDEF TLV with the message.
  const tBytes data = readBlock(4);
  // The TLV is type 0x03, a one-byte length, then the message from data[5] on. This message has 9
  // bytes, so it fits in the 16 bytes of a single READ.
  EXPECT_EQ(data[3], 0x03);
  EXPECT_EQ(data[4], ndef.size());
  EXPECT_EQ(tBytes(data.begin() + 5, data.begin() + 5 + static_cast<long>(ndef.size())), ndef);

  m_controller.removeTags();
  // With the tag gone the host gets a notification (0x60) where the data packet (0x00) would have
  // come.
  EXPECT_EQ(readBlock(0), (tBytes{0x60, 0x08, 0x02, 0xB2, 0x00}));
}

TEST_F(NfcController, SeveralTagsAreListedAndSelectedOneAfterTheOther)
{
  bringUp();
  // The UIDs differ only in their last byte, the one checked after each selection.
  m_controller.presentTags({{{0x04, 0, 0, 0, 0, 0, 1}, {}}, {{0x04, 0, 0, 0, 0, 0, 2}, {}}});
  const tBytes first = receive();
  const tBytes second = receive();
  // The length byte is compared with itself, so only the packet kind and discovery id 1 are tested
  // here.
  EXPECT_EQ(tBytes(first.begin(), first.begin() + 4), (tBytes{0x61, 0x03, first[2], 0x01}));
  EXPECT_EQ(first.back(), 0x02);   // more to follow
  EXPECT_EQ(second[3], 0x02);
  EXPECT_EQ(second.back(), 0x00);  // the last one

  // Selects discovery id 1 with protocol 2 and interface 1, the pair mapped in bringUp().
  ASSERT_TRUE(send({0x21, 0x04, 0x03, 0x01, 0x02, 0x01}));
  EXPECT_EQ(receive(), (tBytes{0x41, 0x04, 0x01, 0x00}));
  EXPECT_EQ(receive()[3 + 16], 0x01);
  // The first goes to sleep; the second is selected.
  ASSERT_TRUE(send({0x21, 0x06, 0x01, 0x01}));
  // Deactivation gives two packets, the response and then a notification; both must be read before
  // the next selection's answer.
  EXPECT_EQ(receive(), (tBytes{0x41, 0x06, 0x01, 0x00}));
  EXPECT_EQ(receive(), (tBytes{0x61, 0x06, 0x02, 0x01, 0x00}));
  ASSERT_TRUE(send({0x21, 0x04, 0x03, 0x02, 0x02, 0x01}));
  EXPECT_EQ(receive(), (tBytes{0x41, 0x04, 0x01, 0x00}));
  EXPECT_EQ(receive()[3 + 16], 0x02);
  // An id that was never listed is refused.
  ASSERT_TRUE(send({0x21, 0x06, 0x01, 0x01}));
  // Drains the response and the notification of the second tag's deactivation, so that the next
  // packet read is the answer for id 7.
  receive();
  receive();
  ASSERT_TRUE(send({0x21, 0x04, 0x03, 0x07, 0x02, 0x01}));
  EXPECT_EQ(receive(), (tBytes{0x41, 0x04, 0x01, 0x06}));
}

TEST(NdefEncoder, RecordsAreShortBelow256BytesAndFlaggedByPlace)
{
  const tBytes one = ndef_record({kNdefTnfMedia, "w8/5", tBytes(255, 'a')}, true, true);
  // 0xD2 is MB 0x80, ME 0x40, SR 0x10 and media type 0x02 together.
  EXPECT_EQ(tBytes(one.begin(), one.begin() + 3), (tBytes{0xD2, 0x04, 0xFF}));
  EXPECT_EQ(one.size(), 3u + 4 + 255);
  const tBytes longer = ndef_record({kNdefTnfMedia, "w8/5", tBytes(256, 'a')}, false, false);
  // One byte more and SR is gone: the header is 0x02 alone and the length takes four bytes.
  EXPECT_EQ(tBytes(longer.begin(), longer.begin() + 6), (tBytes{0x02, 0x04, 0x00, 0x00, 0x01, 0x00}));

  // The two Cyrillic letters take four bytes in UTF-8, so the first payload is 1 + 2 + 4 = 7
  // bytes.
  const tBytes message = ndef_message({ndef_text_record("да"), ndef_speak_record("x")});
  // Text: MB, SR, well-known "T", payload status 2, "ru", UTF-8 text; then "w8/5" with ME.
  EXPECT_EQ(message, (tBytes{0x91, 0x01, 0x07, 'T', 0x02, 'r', 'u', 0xD0, 0xB4, 0xD0, 0xB0,
                             0x52, 0x04, 0x01, 'w', '8', '/', '5', 'x'}));
}

TEST(NdefEncoder, WifiAndBluetoothPayloads)
{
  const sNdefRecordSpec wifi = ndef_wifi_record("Net", kWscAuthWpa2Personal, kWscEncryptionAes, "pw");
  EXPECT_EQ(wifi.type, "application/vnd.wfa.wsc");
  // The outer length 0x28 is 40, the sum of the six inner attributes: 5 + 7 + 6 + 6 + 6 + 10.
  const tBytes expected = {0x10, 0x0E, 0x00, 0x28,
                           0x10, 0x26, 0x00, 0x01, 0x01,
                           0x10, 0x45, 0x00, 0x03, 'N', 'e', 't',
                           0x10, 0x03, 0x00, 0x02, 0x00, 0x20,
                           0x10, 0x0F, 0x00, 0x02, 0x00, 0x08,
                           0x10, 0x27, 0x00, 0x02, 'p', 'w',
                           0x10, 0x20, 0x00, 0x06, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(wifi.payload, expected);

  const sNdefRecordSpec bt = ndef_bluetooth_record({0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}, "Ear");
  EXPECT_EQ(bt.type, "application/vnd.bluetooth.ep.oob");
  EXPECT_EQ(bt.payload, (tBytes{13, 0x00, 0x13, 0x71, 0xDA, 0x7D, 0x1A, 0x00, 0x04, 0x09, 'E', 'a', 'r'}));
}
