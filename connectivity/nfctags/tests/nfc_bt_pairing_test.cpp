// Pairing with the device of a Bluetooth tag from the main cycle's idle pass: what is asked,
// what the controller is told, and the tags that only disconnect or do nothing.
#include "connectivity/nfctags/nfc_bt_pairing.h"
#include "connectivity/nfctags/tests/nfc_tag_fixture.h"

#include "app/hooks/sound_hooks.h"
#include "app/keyboard/kbd_codes.h"
#include "sound/messages/playmsg.h"
#include "testsupport/cTranscriptReader.h"

#include <algorithm>
#include <array>
#include <future>
#include <mutex>

using namespace nfc_tag_test;

namespace {

constexpr std::array<uint8_t, 6> kAddress{0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13};
constexpr int kConnected = 3;
constexpr int kReady = 2;

// A controller that records what it is told.
struct sController {
  // Guards calls, because pairAnswering runs the pairing on a second thread. The tests read calls
  // without it, once that thread's result is in.
  std::mutex lock;
  int state = kReady;
  bool connectSucceeds = true;
  std::vector<std::string> calls;

  void record(const std::string& call)
  {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }

  // The hooks keep a pointer to this controller, so it must outlive their installation. They read
  // state and connectSucceeds when called, which lets a test change both after installing.
  NfcBtPairingHooks hooks()
  {
    NfcBtPairingHooks h;
    h.state = [this] { return state; };
    h.stateName = [](int s) { return "state " + std::to_string(s); };
    h.connect = [this](const uint8_t* bytes, uint32_t limitMs) {
      NfcBtRecord device{};
      std::copy(bytes, bytes + device.size(), device.begin());
      // The device's name and the time limit go into one line, such as "connect Headset 1234
      // 120000", so a single comparison checks both.
      record("connect " + nfcBtRecordName(device) + " " + std::to_string(limitMs));
      return connectSucceeds;
    };
    h.disconnect = [this](bool speak) {
      record(std::string("disconnect ") + (speak ? "spoken" : "quiet"));
      return true;
    };
    return h;
  }

};

class NfcTagPairing : public cNfcTagTest {
protected:
  NfcTagPairing() { m_previous = nfc_bt_pairing_hooks().install(m_bt.hooks()); }
  // The former hooks go back while m_bt still exists, since the installed ones point to it.
  ~NfcTagPairing() override { nfc_bt_pairing_hooks().install(std::move(m_previous)); }

  void SetUp() override
  {
    cNfcTagTest::SetUp();
    settings().setInt("enable_bt", 1, true);
  }

  void presentLabel()
  {
    present(ndef_message({ndef_bluetooth_record(kAddress, "Headset 1234")}));
    newLines();
  }

  // Runs the pairing while the test answers its question with `answer`.
  bool pairAnswering(uint16_t answer)
  {
    // The pairing blocks on its question until a key comes, so it needs a thread of its own while
    // this one plays the user.
    auto result = std::async(std::launch::async, [] { return nfcPairTagDevice(); });
    // The key is pressed only after the question has appeared in the transcript, so that it
    // answers this question.
    EXPECT_TRUE(m_reader.waitForLine("MSGID_CONFIRM_PLEASE"));
    m_keys.press(answer);
    m_keys.release();
    return result.get();
  }

  sController m_bt;
  NfcBtPairingHooks m_previous;
  // Reads on from the last question, so that each answer waits for its own.
  cTranscriptReader m_reader{m_transcript};
};

}  // namespace

// The three cases run in one fixture and share its controller, so each clears the recorded calls
// and presents a fresh label. A failed connection expects nothing after the question: connect
// speaks its own failures, and this controller is silent.
TEST_F(NfcTagPairing, TheTagsDeviceIsNamedAndPairedAfterConfirmation)
{
  const struct {
    const char* name;
    uint16_t answer;
    bool connectSucceeds;
    std::vector<std::string> calls;
    Ids after;  // heard after the question
  } cases[] = {
      {"confirmed", KBD_BIT_PLAY, true, {"connect Headset 1234 120000"}, {"BTDEV_CONNECTED"}},
      {"connect fails", KBD_BIT_PLAY, false, {"connect Headset 1234 120000"}, {}},
      {"refused", KBD_BIT_STOP, true, {}, {"CANCELLED_1"}},
  };
  for (const auto& c : cases) {
    m_bt.calls.clear();
    m_bt.connectSucceeds = c.connectSucceeds;
    presentLabel();
    EXPECT_TRUE(pairAnswering(c.answer)) << c.name;
    Ids expected{"WILLBE", "silence", "BT_PAIRING", "text:Headset 1234", "CONFIRM_PLEASE"};
    expected.insert(expected.end(), c.after.begin(), c.after.end());
    EXPECT_EQ(heard(), expected) << c.name;
    EXPECT_EQ(m_bt.calls, c.calls) << c.name;
    // The label was taken.
    EXPECT_FALSE(nfcPairTagDevice()) << c.name;
  }
}

TEST_F(NfcTagPairing, ATagWhileConnectedDisconnectsWithoutAsking)
{
  m_bt.state = kConnected;
  presentLabel();
  EXPECT_TRUE(nfcPairTagDevice());
  EXPECT_EQ(m_bt.calls, (std::vector<std::string>{"disconnect spoken"}));
  EXPECT_EQ(heard(), Ids{});
  // The log line's own word "state" is followed by the name the controller gives, "state 3", hence
  // the doubled word.
  EXPECT_TRUE(m_log.contains("nfc_get_bt_label triggered, BT state state 3"));
}

TEST_F(NfcTagPairing, BluetoothSwitchedOffTakesTheLabelAndPairsNothing)
{
  // Passes messages sent through the sound hooks on to SayMessage, so that the notice about the
  // switched-off setting reaches the transcript.
  SoundHooks previous = sound_hooks_install({[](const char* msgid, bool breakable) { SayMessage(msgid, breakable); }, {}});
  settings().setInt("enable_bt", 0, true);
  presentLabel();
  EXPECT_TRUE(nfcPairTagDevice());
  sound_hooks_install(std::move(previous));
  EXPECT_EQ(heard(), Ids{"BT_IS_OFF_BY_SETTINGS"});
  EXPECT_TRUE(m_bt.calls.empty());
  NfcBtRecord record{};
  // The pairing used the label up although nothing was connected.
  EXPECT_FALSE(label(record));
}

// The first call has a controller but no label; the second has a label but empty hooks, for which
// present() is false. Both must answer false, and only the second leaves something to fetch
// afterwards.
TEST_F(NfcTagPairing, WithoutATagOrAControllerNothingHappens)
{
  EXPECT_FALSE(nfcPairTagDevice());
  presentLabel();
  nfc_bt_pairing_hooks().install({});
  EXPECT_FALSE(nfcPairTagDevice());
  // The label waits for a controller.
  NfcBtRecord record{};
  EXPECT_TRUE(label(record));
  EXPECT_TRUE(m_bt.calls.empty());
  EXPECT_EQ(heard(), Ids{});
}
