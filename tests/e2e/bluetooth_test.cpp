// A Bluetooth headset on the board with the module: found and connected from the Bluetooth
// menu, paired from its NFC label after the user confirms, its Play key starts the current mode
// from standby and its keys steer the reading of a document (Play tells where it is, Pause and
// Stop end it, the volume keys set the device's volume), the loudspeaker keeps quiet while the
// headset is linked, a headset lost while reading pauses the reading and is said at once,
// FuncJoystickUp brings the headset back after it went away, and an idle sleep lets it go
// first and takes it back after the wake.
#include "tests/e2e/bluetooth_steps.h"
#include "tests/e2e/cVocamorProcess.h"

#include "testsupport/cScriptedKeys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

const std::string kSentence = "Предложение номер ";

// Waits until the codec's outputs ("speaker=muted", "speaker_volume=16,16") hold `text`; the last
// answer otherwise.
std::string waitCodec(cVocamorProcess& vocamor, const std::string& text)
{
  return bt_steps::waitStatus(vocamor, "codec status", text);
}

// The speaker's level in a "codec status" answer (both channels alike); none when it is not
// there or the channels differ.
std::optional<int> speakerVolume(const std::string& status)
{
  const std::string key = "speaker_volume=";
  const size_t at = status.find(key);
  if (at == std::string::npos) return std::nullopt;
  const size_t comma = status.find(',', at);
  if (comma == std::string::npos) return std::nullopt;
  try {
    const int first = std::stoi(status.substr(at + key.size()));
    const int second = std::stoi(status.substr(comma + 1));
    if (first != second) return std::nullopt;
    return first;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// The number of a generated sentence in a transcript line; none for any other line.
std::optional<int> sentenceOf(const std::string& line)
{
  const size_t at = line.rfind("text ", 0) == 0 ? line.find(kSentence) : std::string::npos;
  if (at == std::string::npos) return std::nullopt;
  try {
    return std::stoi(line.substr(at + kSentence.size()));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

class Bluetooth : public ::testing::Test {
protected:
  // Starts in standby with the headset in reach of the module.
  void start(const std::vector<std::pair<std::string, int>>& settings = {},
             const std::string& mode = "MSGID_MODE_BOOKS")
  {
    ASSERT_TRUE(m_vocamor.startInAdvancedControl(settings, mode));
    bt_steps::headsetOn(m_vocamor);
  }

  void pairFromLabel() { bt_steps::pairFromLabel(m_vocamor); }

  // Puts a long document on the card and starts reading it in the text mode, which the
  // program must stand in; its first sentence is heard.
  void readDocument()
  {
    std::string text;
    for (int sentence = 1; sentence <= 60; ++sentence)
      text += kSentence + std::to_string(sentence) + " читается вслух медленно и долго. ";
    m_vocamor.root.writeFile("/External Card/Документы/книга.txt", text);
    ASSERT_TRUE(m_vocamor.insertCard());
    ASSERT_TRUE(m_vocamor.tap("play"));
    ASSERT_NE(m_vocamor.spoken(kSentence + "1 ", std::chrono::seconds(60)), "");
  }

  // Waits for a line beginning with `announcement` and returns the number of the last
  // sentence heard before it (`last` when none was); none when the announcement did not come.
  std::optional<int> lastSentenceBefore(const std::string& announcement, int last)
  {
    for (;;) {
      const std::string line = m_vocamor.nextSpoken();
      if (line.empty()) return std::nullopt;
      if (line.rfind(announcement, 0) == 0) return last;
      if (const auto number = sentenceOf(line)) last = *number;
    }
  }

  // The number of the next sentence heard, other texts passed over; none when none came.
  std::optional<int> nextSentence()
  {
    for (;;) {
      const std::string line = m_vocamor.nextSpokenText();
      if (line.empty()) return std::nullopt;
      if (const auto number = sentenceOf(line)) return number;
    }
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
  ASSERT_EQ(m_vocamor.control.command(std::string("bt device remove ") + bt_steps::kHeadset), "OK");
  const std::string gone = bt_steps::waitModule(m_vocamor, "link=none");
  ASSERT_NE(gone.find("link=none"), std::string::npos) << gone;

  // The program learns of the lost link at its next look at the module, and gives the
  // loudspeaker back as it does; until then the key would find the headset connected and do
  // nothing.
  const std::string codec = waitCodec(m_vocamor, "speaker=on");
  ASSERT_NE(codec.find("speaker=on"), std::string::npos) << codec;
  ASSERT_TRUE(m_vocamor.tap("function+up"));
  ASSERT_NE(m_vocamor.spoken("MSGID_BT_PAIRING"), "");
  // The headset comes back within the wait.
  bt_steps::headsetOn(m_vocamor);
  ASSERT_NE(m_vocamor.spoken("MSGID_BTDEV_CONNECTED", std::chrono::seconds(60)), "");
  const std::string status = bt_steps::waitModule(m_vocamor, bt_steps::kLinked);
  EXPECT_NE(status.find(bt_steps::kLinked), std::string::npos) << status;
}

TEST_F(Bluetooth, TheMenuFindsTheHeadsetAndConnectsIt)
{
  ASSERT_NO_FATAL_FAILURE(start());
  ASSERT_EQ(m_vocamor.control.command("bt device add 11:22:33:44:55:66 Колонка -80"), "OK");
  // The settings menu's top list, walked down to the Bluetooth settings.
  ASSERT_TRUE(m_vocamor.tap("function+jumprepeat"));
  ASSERT_NE(m_vocamor.spoken("MSGID_MAIN_MENU"), "");
  // The menu opens on its first item; each Up names the next one, and is pressed only once the
  // item before it has been named, so that none is passed over however late the answer comes.
  std::string item = m_vocamor.nextSpoken();
  for (int step = 0; step < 15 && !item.empty() && item.rfind("MSGID_BT_PARAMS", 0) != 0; ++step) {
    ASSERT_TRUE(m_vocamor.tap("up"));
    item = m_vocamor.nextSpoken();
  }
  ASSERT_EQ(item.rfind("MSGID_BT_PARAMS", 0), 0u) << item;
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
  const std::string status = bt_steps::waitModule(m_vocamor, bt_steps::kLinked);
  EXPECT_NE(status.find(bt_steps::kLinked), std::string::npos) << status;
}

TEST_F(Bluetooth, TheHeadsetsStopKeyEndsTheReadingOfADocument)
{
  ASSERT_NO_FATAL_FAILURE(start({{"play_mode", 3}}, "MSGID_MODE_SYNTH"));
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  ASSERT_NO_FATAL_FAILURE(readDocument());
  ASSERT_EQ(m_vocamor.control.command("bt key stop"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_STOP"), "");
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_PLAY_COMPLETED"), std::string::npos) << "the reading was stopped, not ended";
}

TEST_F(Bluetooth, TheHeadsetsKeysSteerTheReadingOfADocument)
{
  ASSERT_NO_FATAL_FAILURE(start({{"play_mode", 3}}, "MSGID_MODE_SYNTH"));
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  ASSERT_NO_FATAL_FAILURE(readDocument());

  // The volume keys step the device's own volume, which reaches both outputs of the codec;
  // the speaker stays muted and the reading goes on.
  const std::optional<int> before = speakerVolume(m_vocamor.control.command("codec status"));
  ASSERT_TRUE(before.has_value());
  ASSERT_LT(*before, 22) << "two steps up must stay below the headset's limit";
  const auto volumeIs = [&](int volume) {
    const std::string levels = std::to_string(volume) + "," + std::to_string(volume);
    return "speaker=muted speaker_volume=" + levels + " headphone_volume=" + levels;
  };
  ASSERT_EQ(m_vocamor.control.command("bt key volup"), "OK");
  std::string codec = waitCodec(m_vocamor, volumeIs(*before + 1));
  EXPECT_NE(codec.find(volumeIs(*before + 1)), std::string::npos) << codec;
  ASSERT_EQ(m_vocamor.control.command("bt key volup"), "OK");
  codec = waitCodec(m_vocamor, volumeIs(*before + 2));
  EXPECT_NE(codec.find(volumeIs(*before + 2)), std::string::npos) << codec;
  ASSERT_EQ(m_vocamor.control.command("bt key voldown"), "OK");
  codec = waitCodec(m_vocamor, volumeIs(*before + 1));
  EXPECT_NE(codec.find(volumeIs(*before + 1)), std::string::npos) << codec;
  const std::optional<int> reading = nextSentence();
  ASSERT_TRUE(reading.has_value()) << "the reading stopped at a volume key";

  // Play tells which document is read, then the reading goes on from the sentence it broke.
  ASSERT_EQ(m_vocamor.control.command("bt key play"), "OK");
  const std::optional<int> told = lastSentenceBefore("MSGID_FILE ", *reading);
  ASSERT_TRUE(told.has_value()) << "the document was not named";
  ASSERT_NE(m_vocamor.spoken("книга"), "");
  EXPECT_EQ(nextSentence(), told);

  // Pause ends the reading and keeps its place; Play from standby reads on from there.
  ASSERT_EQ(m_vocamor.control.command("bt key pause"), "OK");
  const std::optional<int> paused = lastSentenceBefore("MSGID_STOP ", *told);
  ASSERT_TRUE(paused.has_value()) << "the reading did not stop";
  ASSERT_EQ(m_vocamor.control.command("bt key play"), "OK");
  EXPECT_EQ(nextSentence(), paused);
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_PLAY_COMPLETED"), std::string::npos) << "the reading ran to its end";
}

// The headset goes out of reach while a document is read: the reading pauses, as a listener in
// public expects rather than hearing the book from the loudspeaker, the loss is said without a
// key, and Play reads on from the sentence that was broken.
TEST_F(Bluetooth, AHeadsetLostWhileReadingPausesTheReadingAndIsSaidAtOnce)
{
  ASSERT_NO_FATAL_FAILURE(start({{"play_mode", 3}}, "MSGID_MODE_SYNTH"));
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  ASSERT_NO_FATAL_FAILURE(readDocument());
  ASSERT_EQ(m_vocamor.control.command(std::string("bt device remove ") + bt_steps::kHeadset), "OK");
  bool stopped = false;
  bool told = false;
  int last = 1;
  while (!stopped || !told) {
    const std::string line = m_vocamor.nextSpoken();
    ASSERT_FALSE(line.empty()) << "the reading did not pause or the loss was not said";
    stopped = stopped || line.rfind("MSGID_STOP ", 0) == 0;
    told = told || line.rfind("MSGID_BTDEV_DISCONNECTED ", 0) == 0;
    if (const auto number = sentenceOf(line)) last = *number;
  }
  ASSERT_TRUE(m_vocamor.tap("play"));
  EXPECT_EQ(nextSentence(), last);
}

// How a linked headset stops playing; the loudspeaker comes back either way.
struct sLinkEnd {
  const char* name;
  std::function<void(cVocamorProcess&)> end;
};

// Names the case in gtest's messages instead of dumping its bytes.
void PrintTo(const sLinkEnd& linkEnd, std::ostream* out) { *out << linkEnd.name; }

class BluetoothLoudspeaker : public Bluetooth, public ::testing::WithParamInterface<sLinkEnd> {};

TEST_P(BluetoothLoudspeaker, IsMutedWhileTheHeadsetIsLinked)
{
  ASSERT_NO_FATAL_FAILURE(start());
  std::string codec = m_vocamor.control.command("codec status");
  ASSERT_NE(codec.find("speaker=on"), std::string::npos) << codec;
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  codec = waitCodec(m_vocamor, "speaker=muted");
  EXPECT_NE(codec.find("speaker=muted"), std::string::npos) << codec;

  ASSERT_NO_FATAL_FAILURE(GetParam().end(m_vocamor));
  const std::string module = bt_steps::waitModule(m_vocamor, "link=none");
  EXPECT_NE(module.find("link=none"), std::string::npos) << module;
  codec = waitCodec(m_vocamor, "speaker=on");
  EXPECT_NE(codec.find("speaker=on"), std::string::npos) << codec;
}

INSTANTIATE_TEST_SUITE_P(
    LinkEnds, BluetoothLoudspeaker,
    ::testing::Values(
        sLinkEnd{"TheHeadsetGoesAway",
                 [](cVocamorProcess& vocamor) {
                   ASSERT_EQ(vocamor.control.command(std::string("bt device remove ") + bt_steps::kHeadset), "OK");
                 }},
        // FuncJoystickDown switches Bluetooth audio off.
        sLinkEnd{"BluetoothIsSwitchedOff",
                 [](cVocamorProcess& vocamor) {
                   ASSERT_TRUE(vocamor.tap("function+down"));
                   ASSERT_NE(vocamor.spoken("MSGID_BTDEV_DISCONNECTED"), "");
                 }}),
    [](const ::testing::TestParamInfo<sLinkEnd>& info) { return std::string(info.param.name); });

TEST_F(Bluetooth, AnIdleSleepLetsTheHeadsetGoAndTheWakeTakesItBack)
{
  // 15 s of idle (the shortest sleep time) and the 10 s a known headset is given before the
  // sleep pass in seconds; a slower clock than usual, so that the label is surely read before
  // the first idle sleep could come.
  m_vocamor.setTimeScale(2);
  ASSERT_NO_FATAL_FAILURE(start({{"sleep_after", 15}}));
  ASSERT_NO_FATAL_FAILURE(pairFromLabel());
  std::string module = m_vocamor.control.command("bt status");
  ASSERT_NE(module.find("connects=1 disconnects=0"), std::string::npos) << module;

  // Asleep, the module has been told to drop the link and is off; the loudspeaker is back.
  ASSERT_TRUE(m_vocamor.control.waitEvent("sleep", 60000));
  module = m_vocamor.control.command("bt status");
  EXPECT_NE(module.find("power=off stack=off link=none"), std::string::npos) << module;
  EXPECT_NE(module.find("connects=1 disconnects=1"), std::string::npos) << module;
  const std::string codec = m_vocamor.control.command("codec status");
  EXPECT_NE(codec.find("speaker=on"), std::string::npos) << codec;

  // A key wakes the board and the headset is linked again, the loudspeaker muted.
  ASSERT_TRUE(m_vocamor.tap("up"));
  const auto wakeLog = [this] { return m_vocamor.root.readFile("/Internal Card/RUNTIME/LOGS/wake.log"); };
  ASSERT_TRUE(scripted_wait_until([&] { return wakeLog().find("player woke complete") != std::string::npos; },
                                  std::chrono::seconds(60)))
      << wakeLog();
  module = bt_steps::waitModule(m_vocamor, bt_steps::kLinked);
  EXPECT_NE(module.find(bt_steps::kLinked), std::string::npos) << module;
  EXPECT_NE(module.find("connects=2"), std::string::npos) << module;
  const std::string relinked = waitCodec(m_vocamor, "speaker=muted");
  EXPECT_NE(relinked.find("speaker=muted"), std::string::npos) << relinked;
}

}  // namespace
