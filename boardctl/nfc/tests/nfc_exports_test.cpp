/*
 * Drives the exported NFC calls the way an application does, with a simulated board below and the
 * callback and log captured above. A test runs user_init, starts the reader, puts tags into the
 * controller model and then waits for events and log lines, because the reader works on its own
 * thread. The events gather in one list over the whole test: 0 for a found tag, 1 for its message,
 * 2 for the removal. The VEN level shows whether the controller is powered.
 */
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/dllmain.h"
#include "boardctl/log/CLoggerQueue.h"
#include "boardctl/nfc/tests/cNfcEvents.h"
#include "platform/board/nfc/ndef_encoder.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "platform/thrledger/thrledger.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cBoardUserCalls.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

// The NFC exports on a whole simulated kind-320 board after the bring-up.
class NfcExports : public testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(m_board.start()); }
  // The library lets go of this board's GPIO driver, so the next board is reached afresh.
  void TearDown() override
  {
    // Runs before the members are destroyed, so the board and the log sink still exist while the
    // library shuts down. It also follows tests that did no init or have already called
    // user_deinit.
    user_deinit();
    DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
  }

  bool init() { return user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG) != 0; }

  cNfcControllerModel& controller() { return *m_board.nfc(); }
  int ven() { return m_board.bus().gpio().level(cNfcControllerModel::kVenPin); }

  static cNfcControllerModel::sTag tag(uint8_t last, tBytes ndef)
  {
    // Tags differ just in the last byte of the 7-byte ID.
    return cNfcControllerModel::sTag{{0x04, 0x01, 0x02, 0x03, 0x04, 0x05, last}, std::move(ndef)};
  }

  // Whether the ledger lists a running thread of that name.
  static bool threadRuns(const char* name)
  {
    ThrLedgerEntry entries[256];
    const size_t n = ThrLedgerSnapshot(entries, 256);
    for (size_t i = 0; i < n; ++i) {
      // The ledger can still list a thread that has ended, so the name alone is not enough.
      if (entries[i].alive && std::string(entries[i].name) == name) return true;
    }
    return false;
  }

  cTempDeviceRoot m_root;
  cBoardSimulator m_board{320};
  cBoardLogCapture m_log;
  cNfcEvents m_events;
};

} // namespace

TEST_F(NfcExports, RefusedBeforeTheBringUp)
{
  // Without user_init nobody has started the logger, so it is started by hand to let the refusals
  // reach the capture.
  GetLogger()->start(&cBoardLogCapture::sink);
  log_level_set(LOG_LEVEL_DEBUG);
  EXPECT_EQ(nfc_Start(&cNfcEvents::callback), 0);
  EXPECT_TRUE(m_log.waitFor("nfc_Start- boardctl not init return false"));
  EXPECT_EQ(m_log.levelOf("nfc_Start- boardctl not init return false"), LOG_LEVEL_ERROR);
  nfc_Stop();
  EXPECT_TRUE(m_log.waitFor("nfc_Stop- boardctl not init return"));
  EXPECT_EQ(ven(), 0);
}

TEST_F(NfcExports, TagsReachTheCallbackAndStopDropsVen)
{
  ASSERT_TRUE(init());
  // A null callback is refused even after the bring-up, and the refusal must not spoil the proper
  // start that follows.
  EXPECT_EQ(nfc_Start(nullptr), 0);
  ASSERT_EQ(nfc_Start(&cNfcEvents::callback), 1);
  EXPECT_TRUE(m_log.waitFor("nfc_Start- return true"));
  EXPECT_EQ(ven(), 1);
  EXPECT_TRUE(threadRuns("boardctl:nfc"));

  const tBytes text = ndef_message({ndef_text_record("Книга на полке")});
  controller().presentTags({tag(0x10, text)});
  // The number is the total since the test began, hence 2, 3, 7 and 8 further down.
  auto events = cNfcEvents::waitFor(2);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1}));
  EXPECT_EQ(events[1].data, text);
  controller().removeTags();
  ASSERT_EQ(cNfcEvents::numbers(cNfcEvents::waitFor(3)), (std::vector<int>{0, 1, 2}));

  const tBytes one = ndef_message({ndef_speak_record("первая")});
  const tBytes two = ndef_message({ndef_bluetooth_record({0x00, 0x1A, 0x7D, 0xDA, 0x71, 0x13}, "Наушники")});
  // Two tags give 0, 1 twice, but a single 2 once both are gone.
  controller().presentTags({tag(0x21, one), tag(0x22, two)});
  events = cNfcEvents::waitFor(7);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1, 2, 0, 1, 0, 1}));
  EXPECT_EQ(events[4].data, one);
  EXPECT_EQ(events[6].data, two);
  EXPECT_TRUE(m_log.waitFor("BT Handover payload: "));
  controller().removeTags();
  ASSERT_EQ(cNfcEvents::numbers(cNfcEvents::waitFor(8)), (std::vector<int>{0, 1, 2, 0, 1, 0, 1, 2}));

  nfc_Stop();
  EXPECT_TRUE(m_log.waitFor("nfc_Stop-"));
  EXPECT_EQ(ven(), 0);
  EXPECT_TRUE(m_log.waitFor("NFC: EXIT FROM DISCOVERY THREAD"));
}

TEST_F(NfcExports, DeinitStopsARunningReader)
{
  ASSERT_TRUE(init());
  ASSERT_EQ(nfc_Start(&cNfcEvents::callback), 1);
  controller().presentTags({tag(0x30, ndef_message({ndef_text_record("лежит")}))});
  ASSERT_EQ(cNfcEvents::waitFor(2).size(), 2u);
  // No nfc_Stop comes first: the deinit itself has to end the thread and drop VEN, and afterwards
  // a start is refused again.
  EXPECT_EQ(user_deinit(), 1);
  EXPECT_EQ(ven(), 0);
  EXPECT_TRUE(m_log.waitFor("NFC: EXIT FROM DISCOVERY THREAD"));
  EXPECT_EQ(nfc_Start(&cNfcEvents::callback), 0);
}

TEST(NfcExportsOtherKinds, NoReaderWithoutTheController)
{
  cTempDeviceRoot root;
  cBoardSimulator board{300};
  ASSERT_TRUE(board.start());
  cBoardLogCapture log;
  // The bring-up succeeds on this kind, so the refusal below comes from the reader and logs
  // another line than the one before the bring-up.
  ASSERT_TRUE(user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG));
  EXPECT_EQ(nfc_Start(&cNfcEvents::callback), 0);
  EXPECT_TRUE(log.waitFor("nfc_Start- return false"));
  nfc_Stop();
  user_deinit();
  DllMain(nullptr, DLL_PROCESS_DETACH, nullptr);
}
