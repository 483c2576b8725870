// Preparing the Bluetooth module for reflashing: refused on boards without it; on the board
// with it, downloads, Wi-Fi and the module are handled in order and the device waits for Stop
// alone before the Bluetooth worker runs again.
#include "app/service/tests/service_fixture.h"

#include "app/hooks/book_download.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/phrase_msgdb_fixture.h"

using namespace service_test;

namespace {

// Records the hook calls in order.
class cHookJournal {
public:
  void add(std::string call)
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_calls.push_back(std::move(call));
  }
  std::vector<std::string> calls()
  {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_calls;
  }

private:
  std::mutex m_lock;
  std::vector<std::string> m_calls;
};

class ServiceEsp32Reflash : public cServiceTest {
protected:
  ServiceEsp32Reflash()
  {
    ServiceHooks hooks;
    hooks.btEnableReflash = [this] { m_hooks.add("btEnableReflash"); };
    hooks.btStartWorker = [this] { m_hooks.add("btStartWorker"); };
    service_hooks().install(hooks);
    BookDownloadHooks download;
    download.stop = [this](bool skipRebuild) { m_hooks.add("downloadingBooksStop " + std::to_string(skipRebuild)); };
    book_download_hooks().install(download);
    BassNetHooks net;
    // The Wi-Fi worker's lock is logged as taken around the power-off.
    net.wifiPowerOff = [this] {
      const bool inside = m_log.contains("wifiDisconnect(711) EnterCriticalSection") &&
                          !m_log.contains("wifiDisconnect(713) LeaveCriticalSection");
      m_hooks.add(inside ? "wifiPowerOff" : "wifiPowerOff outside the lock");
    };
    bass_net_hooks().install(net);
  }

  cLogCapture m_log;
  cHookJournal m_hooks;
};

}  // namespace

TEST_F(ServiceEsp32Reflash, BoardsWithoutBluetoothGetTheErrorSignalAndLeaveTheMenu)
{
  for (short board : {100, 299, 300, 319}) {
    cBoardCtl::getInstance(false);
    cBoardCtl::resetForTest();
    cBoardJournal::instance().board = board;
    EXPECT_FALSE(Esp32ReflashAction(0, nullptr)) << board;
    EXPECT_EQ(spoken(), (Ids{"signal 4"})) << board;
  }
  EXPECT_TRUE(m_hooks.calls().empty());
}

TEST_F(ServiceEsp32Reflash, WaitsForStopAloneThenRestartsTheBluetoothWorker)
{
  const std::string beep = phrase_make_mp3_clip(m_root.root(), 300, false);
  ASSERT_FALSE(beep.empty()) << "ffmpeg made no clip";
  m_root.writeFile("/Internal Card/bin/long_op_beep.mp3", beep);

  auto result = run([] { return int(Esp32ReflashAction(0, nullptr)); });
  ASSERT_TRUE(heard("START"));
  const std::vector<std::string> prepared{"downloadingBooksStop 1", "wifiPowerOff", "btEnableReflash"};
  EXPECT_EQ(m_hooks.calls(), prepared);

  // Each key is taken by the wait, which takes the next one: it is still waiting.
  for (uint16_t other : {KBD_BIT_PLAY, KBD_BIT_JOYSTICK_UP, KBD_BIT_JOYSTICK_LEFT}) {
    ASSERT_TRUE(keyTaken(other)) << other;
  }
  EXPECT_EQ(m_hooks.calls(), prepared) << "the worker stays stopped while the wait runs";

  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 1) << "the menu stays";
  EXPECT_EQ(spoken(), (Ids{"START", "STOP"}));
  EXPECT_EQ(m_hooks.calls(), joined(prepared, {"btStartWorker"}));
  EXPECT_TRUE(m_log.contains("wifiDisconnect(713) LeaveCriticalSection"));
}

TEST_F(ServiceEsp32Reflash, EmptyHooksLeaveTheDialogueWhole)
{
  service_hooks().install({});
  book_download_hooks().install({});
  bass_net_hooks().install({});
  auto result = run([] { return int(Esp32ReflashAction(0, nullptr)); });
  ASSERT_TRUE(heard("START"));
  key(KBD_BIT_STOP);
  EXPECT_EQ(finished(result), 1);
  EXPECT_EQ(spoken(), (Ids{"START", "STOP"}));
}
