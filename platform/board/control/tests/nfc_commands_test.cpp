/*
 * Runs text commands against the NFC controller model and compares both the reply and the tags the
 * model then holds. A reply gives only a count or a refusal, so messages() reads each tag's NDEF
 * message back from the controller. The expected messages come from the ndef_ helpers, except in
 * the raw row, which spells its bytes out. Each test gets a fresh controller, so the state it
 * needs is set up inside it.
 */
#include "platform/board/control/sim_device_commands.h"
#include "platform/board/nfc/cNfcControllerModel.h"
#include "platform/board/nfc/ndef_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

class NfcCommands : public testing::Test {
protected:
  std::string run(const std::string& arguments) { return sim_nfc_command(m_controller, arguments); }

  // The NDEF message of each tag in the field.
  std::vector<tBytes> messages() const
  {
    std::vector<tBytes> out;
    for (const auto& tag : m_controller.tags()) out.push_back(tag.ndef);
    return out;
  }

  // Declared before the controller, which takes it in its constructor: members are built in this
  // order.
  cGpioModel m_gpio;
  cNfcControllerModel m_controller{m_gpio};
};

} // namespace

TEST_F(NfcCommands, EachKindOfTagIsPresentedWithItsMessage)
{
  // The speak row has extra blanks at both ends, which are dropped. In the wifi rows a dash means
  // no key, and the SSID runs to the end of the line, blanks included.
  const struct {
    std::string command;
    tBytes message;
  } rows[] = {
      {"text Привет, мир!", ndef_message({ndef_text_record("Привет, мир!")})},
      {"  speak   Читать вслух  ", ndef_message({ndef_speak_record("Читать вслух")})},
      {"wifi wpa2 aes s3cret My Home Net",
       ndef_message({ndef_wifi_record("My Home Net", kWscAuthWpa2Personal, kWscEncryptionAes, "s3cret")})},
      {"wifi open none - Cafe", ndef_message({ndef_wifi_record("Cafe", kWscAuthOpen, kWscEncryptionNone, "")})},
      {"bt 00:1A:7D:DA:71:13 Наушники X",
       ndef_message({ndef_bluetooth_record({0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}, "Наушники X")})},
      {"raw d1 01 02 54 00:41", {0xD1, 0x01, 0x02, 0x54, 0x00, 0x41}},
  };
  // Nothing is removed between rows, so a count that stays at 1 shows that each tag replaces the
  // one before.
  for (const auto& row : rows) {
    EXPECT_EQ(run(row.command), "OK 1 tag in the field") << row.command;
    EXPECT_EQ(messages(), std::vector<tBytes>{row.message}) << row.command;
  }
  EXPECT_EQ(run("status"), "OK 1 tag in the field");
  EXPECT_EQ(run("remove"), "OK no tag in the field");
  EXPECT_EQ(m_controller.tagCount(), 0u);
}

TEST_F(NfcCommands, SeveralTagsComeTogetherWithTheirOwnUids)
{
  EXPECT_EQ(run("tags text один ; speak два"), "OK 2 tags in the field");
  const auto tags = m_controller.tags();
  ASSERT_EQ(tags.size(), 2u);
  EXPECT_EQ(tags[0].ndef, ndef_message({ndef_text_record("один")}));
  EXPECT_EQ(tags[1].ndef, ndef_message({ndef_speak_record("два")}));
  EXPECT_EQ(tags[0].uid.size(), 7u);
  EXPECT_NE(tags[0].uid, tags[1].uid);
}

TEST_F(NfcCommands, BadCommandsChangeNothing)
{
  // This tag stays in the field throughout; the last check finds its message unchanged after the
  // refusals.
  ASSERT_EQ(run("text keep"), "OK 1 tag in the field");
  const struct {
    const char* command;
    const char* reply;
  } rows[] = {
      {"", "ERR unknown command"},
      {"blink", "ERR unknown command"},
      {"text", "ERR empty text"},
      {"speak    ", "ERR empty text"},
      {"wifi wpa9 aes key Net", "ERR usage: wifi <auth> <encryption> <key|-> <ssid>"},
      {"wifi wpa2 aes key", "ERR usage: wifi <auth> <encryption> <key|-> <ssid>"},
      {"bt 00:1A:7D:DA:71 name", "ERR bad address"},
      {"bt 00-1A-7D-DA-71-13", "ERR bad address"},
      {"raw d1 0", "ERR bad hex"},
      {"raw zz", "ERR bad hex"},
      {"tags text only", "ERR usage: tags <tag> ; <tag>"},
      {"tags text a ; beep b", "ERR unknown tag kind"},
  };
  for (const auto& row : rows) EXPECT_EQ(run(row.command), row.reply) << row.command;
  EXPECT_EQ(run("text " + std::string(1001, 'x')), "ERR tag too large");
  EXPECT_EQ(messages(), std::vector<tBytes>{ndef_message({ndef_text_record("keep")})});
}
