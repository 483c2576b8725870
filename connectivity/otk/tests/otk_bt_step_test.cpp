// The Bluetooth step on a board with the module: the process-wide controller over a fake module
// behind "COM2:", and NFC tags handed over as the bridge's NFC operations give them. A tag's text
// is spoken and the step waits on; a Bluetooth label pairs the headset (or disconnects the
// linked one) and passes; no label in 30 s, or Stop, fails. Every exit leaves the worker stopped
// and NFC listening off.
#include "app/bridge/nfc_hooks.h"
#include "connectivity/bluetooth/bt_do_connect.h"
#include "connectivity/bluetooth/tests/bt_fakes.h"
#include "connectivity/otk/otk_steps.h"
#include "connectivity/otk/tests/otk_fixture.h"
#include "platform/clock/clock.h"
#include "testsupport/cLogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>

using namespace otk_test;

namespace {

const BtDeviceRecord kHeadset = bt_test::device(0xA1, "Headset");
const BtDeviceRecord kSpeaker = bt_test::device(0xB2, "Speaker");

// The tags the reader has read, as the bridge's NFC operations hand them out (each once), and
// the listening switches asked for.
class cFakeTags {
public:
  BridgeNfcHooks hooks()
  {
    BridgeNfcHooks nfc;
    nfc.startListen = [this] { note("listen 1"); };
    nfc.stopListen = [this] { note("listen 0"); };
    nfc.getTtsString = [this](std::wstring* text, bool clear) {
      std::lock_guard<std::mutex> lock(m_lock);
      if (m_texts.empty()) return false;
      *text = m_texts.front();
      if (clear) m_texts.pop_front();
      return true;
    };
    nfc.getBtLabel = [this](std::uint8_t* record) {
      std::lock_guard<std::mutex> lock(m_lock);
      if (!m_label) return false;
      std::memcpy(record, m_label->bytes, BT_DEVICE_RECORD_SIZE);
      m_label.reset();
      return true;
    };
    return nfc;
  }

  void readText(const std::wstring& text)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_texts.push_back(text);
  }
  void readLabel(const BtDeviceRecord& label)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_label = label;
  }
  std::vector<std::string> listening()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_listening;
  }

private:
  void note(const std::string& call)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_listening.push_back(call);
  }

  std::mutex m_lock;
  std::deque<std::wstring> m_texts;
  std::optional<BtDeviceRecord> m_label;
  std::vector<std::string> m_listening;
};

class OtkBtStep : public cOtkTest {
protected:
  OtkBtStep()
  {
    known({"OTK_BT_SUCCEEDED", "BT_PAIRING", "BTDEV_WILLBE_DISCON", "BTDEV_DISCONNECTED"});
    m_nfcBefore = bridge_nfc_hooks_install(m_tags.hooks());
    // As start-up does: the board kind (2) comes from the hardware the board reports.
    cBoardCtl::getCachedHardware(nullptr, nullptr);
  }
  ~OtkBtStep() override
  {
    cBtConnCtrl2::getInstance().StopWorker();
    bridge_nfc_hooks_install(m_nfcBefore);
  }

  std::future<int> startStep()
  {
    auto result = run([] { return OtkTestBt(); });
    EXPECT_TRUE(m_reader.waitForLine("Не забудьте извлечь"));
    return result;
  }

  // The step's ends: NFC listening off last, and the worker it started stopped.
  void expectBluetoothLeftOff()
  {
    const std::vector<std::string> listening = m_tags.listening();
    ASSERT_FALSE(listening.empty());
    EXPECT_EQ(listening.back(), "listen 0");
    EXPECT_EQ(std::vector<std::string>(listening.begin(), listening.begin() + std::min<size_t>(2, listening.size())),
              (std::vector<std::string>{"listen 0", "listen 1"}));
    EXPECT_EQ(m_log.count("== BT WORKER STARTED =="), m_log.count("== BT WORKER STOPPED BY CMD =="));
  }

  cLogCapture m_log;
  bt_test::cFakeModulePort m_port;
  cFakeTags m_tags;
  BridgeNfcHooks m_nfcBefore;
};

}  // namespace

TEST_F(OtkBtStep, ATagTextIsSpokenAndALabelPairsTheHeadset)
{
  auto result = startStep();
  m_tags.readText(L"Привет");
  ASSERT_TRUE(m_reader.waitForLine("Привет"));
  m_tags.readLabel(kHeadset);
  EXPECT_EQ(finished(result), 1);

  const Ids said = spoken_test::cSpokenTest::heard();
  const Ids expected = {"OTK_BT_TAP", "text:Не забудьте извлечь ю эс би носитель", "text:Привет", "WILLBE",
                        "silence", "BT_PAIRING", "text:Headset"};
  ASSERT_GE(said.size(), expected.size()) << ::testing::PrintToString(said);
  EXPECT_EQ(Ids(said.begin(), said.begin() + expected.size()), expected) << ::testing::PrintToString(said);
  EXPECT_EQ(said.back(), "OTK_BT_SUCCEEDED") << ::testing::PrintToString(said);
  EXPECT_EQ(m_port.module().requests(), (std::vector<std::string>{"connect A1", "disconnect"}));
  expectBluetoothLeftOff();
}

TEST_F(OtkBtStep, ALabelWhileLinkedDisconnectsAndPasses)
{
  cBtConnCtrl2& controller = cBtConnCtrl2::getInstance();
  ASSERT_TRUE(controller.StartWorker());
  ASSERT_TRUE(bt_do_connect(controller, kSpeaker, 0, 20000));
  ASSERT_EQ(controller.state(), eStConnected);
  spoken();

  m_tags.readLabel(kHeadset);
  auto result = startStep();
  EXPECT_EQ(finished(result), 1);

  const Ids said = spoken();
  EXPECT_EQ(std::count(said.begin(), said.end(), "BT_PAIRING"), 0) << ::testing::PrintToString(said);
  EXPECT_EQ(said.back(), "OTK_BT_SUCCEEDED") << ::testing::PrintToString(said);
  const std::vector<std::string> requests = m_port.module().requests();
  EXPECT_EQ(std::count(requests.begin(), requests.end(), "connect A1"), 0) << ::testing::PrintToString(requests);
  EXPECT_NE(std::find(requests.begin(), requests.end(), "disconnect"), requests.end());
  EXPECT_NE(controller.state(), eStConnected);
  expectBluetoothLeftOff();
}

TEST_F(OtkBtStep, NoLabelWithinThirtySecondsFails)
{
  auto result = startStep();
  EXPECT_EQ(finished(result), 0);
  const Ids said = spoken();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "NFC_NOT_FOUND") << ::testing::PrintToString(said);
  EXPECT_TRUE(m_port.module().requests().empty() ||
              m_port.module().requests() == std::vector<std::string>{"disconnect"});
  expectBluetoothLeftOff();
}

TEST_F(OtkBtStep, StopCancels)
{
  auto result = startStep();
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 0);
  const Ids said = spoken();
  ASSERT_FALSE(said.empty());
  EXPECT_EQ(said.back(), "CANCELLED_1") << ::testing::PrintToString(said);
  EXPECT_EQ(std::count(said.begin(), said.end(), "NFC_NOT_FOUND"), 0);
  expectBluetoothLeftOff();
}

TEST_F(OtkBtStep, APairingThatNeverLinksFails)
{
  // The headset refuses every connection until the two-minute pairing limit.
  bt_test::sBtModuleScript script;
  script.connectStatus = 0x04;
  m_port.module().setScript(script);
  clock_set_time_scale(200);
  m_tags.readLabel(kHeadset);
  auto result = startStep();
  EXPECT_EQ(finished(result), 0);
  clock_set_time_scale(20);

  const Ids said = spoken();
  EXPECT_EQ(std::count(said.begin(), said.end(), "OTK_BT_SUCCEEDED"), 0) << ::testing::PrintToString(said);
  EXPECT_NE(std::find(said.begin(), said.end(), "ERROR"), said.end()) << ::testing::PrintToString(said);
  EXPECT_TRUE(m_log.contains("OtkTestBt: BT state: "));
  EXPECT_NE(cBtConnCtrl2::getInstance().state(), eStConnected);
  expectBluetoothLeftOff();
}
