// What the tag tests share: the spoken-report fixture (device root, message rows, transcript,
// quick clock), the hardware bridge over a scripted board number with the tag operations
// installed, and boardctl brought up on a simulated kind-320 board whose NFC controller is
// shown the tags. Each test starts listening with nothing left from an earlier one and ends
// with the reader stopped and boardctl down.
#pragma once

#include "app/bridge/cBoardCtl.h"
#include "app/bridge/nfc_hooks.h"
#include "app/keyboard/kbd.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/settings/settings_hooks.h"
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/dllmain.h"
#include "connectivity/nfctags/nfc_tag_walk.h"
#include "connectivity/nfctags/nfc_tags.h"
#include "connectivity/nfctags/nfc_tags_services.h"
#include "platform/board/nfc/ndef_encoder.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cBoardUserCalls.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"

#include <atomic>
#include <string>
#include <vector>

namespace nfc_tag_test {

using spoken_test::Ids;
using tBytes = std::vector<uint8_t>;

// The board number the bridge reads: 320 and up is the board with the NFC reader.
inline std::atomic<short> g_boardNumber{320};

// boardctl itself is brought up by the test; the bridge only asks for the board's number.
inline BoardCtlCalls bridgeCalls()
{
  BoardCtlCalls calls = boardctl_library_calls();
  calls.user_init = [](void (*)(int, int), void (*)(int, const char*), int) { return 1; };
  calls.user_deinit = [] { return 1; };
  calls.user_getHardware = [](short* board, short* firmware) {
    *board = g_boardNumber;
    *firmware = 1;
  };
  return calls;
}

class cNfcTagTest : public spoken_test::cSpokenTest {
protected:
  explicit cNfcTagTest(short boardNumber = 320)
  {
    known({"NETWORK_SAVED", "ERROR_SAVE_WIFI_NET", "WILLBE", "SILENCE", "BT_PAIRING", "CONFIRM_PLEASE",
           "CANCELLED_1", "BTDEV_CONNECTED", "BT_IS_OFF_BY_SETTINGS"});
    kbd_init();
    g_boardNumber = boardNumber;
    cBoardCtl::resetForTest();
    cBoardCtl::setCalls(&m_calls);
    cBoardCtl::getInstance(true);
    cBoardCtl::getCachedHardware(nullptr, nullptr);
    m_previousSettings = settings_hooks_install(boardKindHooks());
    nfcTagsInstallServices();
  }
  ~cNfcTagTest() override
  {
    bridge_nfc_hooks_install({});
    settings_hooks_install(std::move(m_previousSettings));
    cBoardCtl::getInstance(false);
    cBoardCtl::setCalls(nullptr);
  }

  void SetUp() override
  {
    ASSERT_TRUE(m_board.start());
    ASSERT_EQ(user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG), 1);
    bridge().nfc_start_listen();
    drain();
  }

  // The library lets go of this board's devices, so the next test's board is reached afresh.
  void TearDown() override
  {
    bridge().nfc_stop_listen();
    user_deinit();
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  }

  static cBoardCtl& bridge() { return cBoardCtl::getInstance(true); }
  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Request 35 through the bridge.
  static bool triggered()
  {
    uint32_t read = 0;
    cBoardCtl::request("test", eFunc_nfcTrigger, reinterpret_cast<uintptr_t>(&read));
    return read != 0;
  }

  // Shows the reader a tag holding the message, waits until the program has read it and takes
  // the tag away again.
  void present(const tBytes& message)
  {
    const size_t removed = m_boardLog.count("NFC:CARD REMOVED");
    m_board.nfc()->presentTags({cNfcControllerModel::sTag{{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, message}});
    ASSERT_TRUE(scripted_wait_until(&triggered));
    m_board.nfc()->removeTags();
    ASSERT_TRUE(m_boardLog.waitFor("NFC:CARD REMOVED", removed + 1));
  }

  // The tag text through request 36.
  static std::wstring tagText(bool clear, bool* available = nullptr)
  {
    std::wstring text;
    const bool got = bridge().nfc_get_tts_string(&text, clear);
    if (available != nullptr) *available = got;
    return text;
  }

  // The Bluetooth label through request 37.
  static bool label(NfcBtRecord& record) { return bridge().nfc_get_bt_label(record.data()); }

  cBoardSimulator m_board{320};
  cBoardLogCapture m_boardLog;
  cLogCapture m_log;
  cScriptedKeys m_keys;

private:
  static SettingsHooks boardKindHooks()
  {
    SettingsHooks hooks;
    hooks.boardKind = [] { return static_cast<int>(cBoardCtl::cachedBoardKind()); };
    return hooks;
  }

  // Empties what the process kept from earlier tests: tags, label and credentials.
  void drain()
  {
    tagText(true);
    NfcBtRecord record;
    label(record);
    nfcSaveWifiNetwork();
    triggered();
    newLines();
  }

  BoardCtlCalls m_calls = bridgeCalls();
  SettingsHooks m_previousSettings;
};

}  // namespace nfc_tag_test
