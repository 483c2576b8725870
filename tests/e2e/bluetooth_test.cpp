// A Bluetooth headset on the board with the module: found and connected from the Bluetooth
// menu, paired from its NFC label after the user confirms, its Play key starts the current mode
// from standby and its Stop key ends a document's reading, and FuncJoystickUp brings it back
// after it went away.
#include "tests/e2e/cVocamorProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

constexpr const char* kHeadset = "00:1A:7D:DA:71:13";

// Waits until the simulated module's status holds `text`; the last status otherwise.
std::string waitModule(cVocamorProcess& vocamor, const std::string& text)
{
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  for (;;) {
    const std::string status = vocamor.control.command("bt status");
    if (status.find(text) != std::string::npos || std::chrono::steady_clock::now() >= deadline) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

class Bluetooth : public ::testing::Test {
protected:
  // Starts in standby with the headset in reach of the module.
  void start()
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl());
    ASSERT_EQ(m_vocamor.control.command(std::string("bt device add ") + kHeadset + " Наушники"), "OK");
  }

  // Presents the headset's label and confirms the pairing; the link is up afterwards.
  void pairFromLabel()
  {
    ASSERT_EQ(m_vocamor.control.command(std::string("nfc bt ") + kHeadset + " Наушники").substr(0, 2), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_BT_PAIRING"), "");
    ASSERT_NE(m_vocamor.spoken("Наушники"), "");
    ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken("MSGID_BTDEV_CONNECTED", std::chrono::seconds(60)), "");
    const std::string status = waitModule(m_vocamor, std::string("link=") + kHeadset);
    ASSERT_NE(status.find(std::string("link=") + kHeadset), std::string::npos) << status;
    ASSERT_EQ(m_vocamor.control.command("nfc remove").substr(0, 2), "OK");
  }

  cVocamorProcess m_vocamor;
};

TEST_F(Bluetooth, AHeadsetsLabelPairsItAfterConfirmationAndItsPlayKeyStartsTheMode)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  // Talking books without a card: the mode says so and ends.
  ASSERT_EQ(m_vocamor.control.command("bt key play"), "OK");
  EXPECT_TRUE(m_vocamor.speaks({"MSGID_NO_MEDIAS", "MSGID_STOP"}));
}

TEST_F(Bluetooth, FuncJoystickUpReconnectsTheLastHeadsetAfterItWentAway)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  ASSERT_EQ(m_vocamor.control.command(std::string("bt device remove ") + kHeadset), "OK");
  const std::string gone = waitModule(m_vocamor, "link=none");
  ASSERT_NE(gone.find("link=none"), std::string::npos) << gone;

  // The program learns of the lost link at its next look at the module; until then the key
  // finds the headset connected and does nothing, so it is pressed again.
  bool pairing = false;
  for (int attempt = 0; attempt < 20 && !pairing; ++attempt) {
    ASSERT_TRUE(m_vocamor.tap("function+up"));
    pairing = !m_vocamor.spoken("MSGID_BT_PAIRING", std::chrono::seconds(1)).empty();
  }
  ASSERT_TRUE(pairing);
  // The headset comes back within the wait.
  ASSERT_EQ(m_vocamor.control.command(std::string("bt device add ") + kHeadset + " Наушники"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_BTDEV_CONNECTED", std::chrono::seconds(60)), "");
  const std::string status = waitModule(m_vocamor, std::string("link=") + kHeadset);
  EXPECT_NE(status.find(std::string("link=") + kHeadset), std::string::npos) << status;
}

TEST_F(Bluetooth, TheMenuFindsTheHeadsetAndConnectsIt)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(m_vocamor.control.command("bt device add 11:22:33:44:55:66 Колонка -80"), "OK");
  // The settings menu's top list, walked down to the Bluetooth settings.
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MAIN_MENU"), "");
  bool found = false;
  for (int step = 0; step < 15 && !found; ++step) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    found = !m_vocamor.spoken("MSGID_BT_PARAMS", std::chrono::seconds(2)).empty();
  }
  ASSERT_TRUE(found);
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SEEK_BT_DEVICES"), "");
  ASSERT_TRUE(m_vocamor.tap("right"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BEGINED"), "");
  // The list opens on the first device found, with its signal.
  ASSERT_NE(m_vocamor.spoken("MSGID_SIGNAL_LEVEL", std::chrono::seconds(60)), "");
  // Up steps to the next device until the headset is the one named last (no other line names it).
  bool onHeadset = false;
  for (int step = 0; step < 3 && !onHeadset; ++step) {
    for (const std::string& line : m_vocamor.transcript.allLines()) onHeadset = onHeadset || line == "text Наушники";
    if (onHeadset) break;
    ASSERT_TRUE(m_vocamor.tap("up"));
    ASSERT_NE(m_vocamor.spoken("MSGID_SIGNAL_LEVEL"), "");
  }
  ASSERT_TRUE(onHeadset);
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BTDEV_CONNECTED", std::chrono::seconds(60)), "");
  const std::string status = waitModule(m_vocamor, std::string("link=") + kHeadset);
  EXPECT_NE(status.find(std::string("link=") + kHeadset), std::string::npos) << status;
}

TEST_F(Bluetooth, TheHeadsetsStopKeyEndsTheReadingOfADocument)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  std::string text;
  for (int sentence = 1; sentence <= 40; ++sentence)
    text += "Предложение номер " + std::to_string(sentence) + " читается вслух медленно и долго. ";
  m_vocamor.root.writeFile("/External Card/Документы/книга.txt", text);
  ASSERT_TRUE(m_vocamor.insertCard());
  // The text mode, two steps up from the talking books.
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_PLAYER"), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_FM"), "");
  ASSERT_TRUE(m_vocamor.tap("up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_SYNTH"), "");
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken("Предложение номер 1 ", std::chrono::seconds(60)), "");
  ASSERT_EQ(m_vocamor.control.command("bt key stop"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_PLAY_COMPLETED"), std::string::npos) << "the reading was stopped, not ended";
}

}  // namespace
