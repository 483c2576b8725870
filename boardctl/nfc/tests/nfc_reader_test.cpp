/*
 * Runs the reader class against a controller model on a simulated bus and follows tags from
 * discovery to removal. Start powers the controller up and begins a discovery thread; for a tag it
 * reports event 0 with the interface record, then event 1 with the message, and event 2 once the
 * field is empty, after which discovery begins anew. Since all this happens on the thread, the
 * tests wait for a total number of events or for a log line. Stop, a silent controller and a bus
 * shared with other drivers are checked as well.
 */
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/nfc/Cnfc.h"
#include "boardctl/nfc/tests/cNfcEvents.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/nfc/cNfcControllerModel.h"
#include "platform/board/nfc/ndef_encoder.h"
#include "platform/clock/clock.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using tBytes = std::vector<uint8_t>;

// The reader on a simulated bus with the controller at its address and the handles boardctl
// opens at load; the clock runs fast for the power-up and presence-check pauses.
class NfcReader : public testing::Test {
protected:
  void SetUp() override
  {
    // The scale outlasts the test, so TearDown sets it back to 1.
    clock_set_time_scale(20);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    // The chip is on the bus and the handles are open before a test calls Start, which needs them
    // all.
    m_board.i2c().attachChip(I2C_ADDRESS_NFC, m_controller);
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_TRUE(I2CBusLockInit());
  }

  void TearDown() override
  {
    // The reader goes first: its thread may still use the bus lock and the GPIO handle that are
    // released next.
    m_nfc.reset();
    I2CBusLockDeinit();
    gpio_handle_close();
    clock_set_time_scale(1);
  }

  static cNfcControllerModel::sTag tag(uint8_t last, tBytes ndef)
  {
    return cNfcControllerModel::sTag{{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, last}, std::move(ndef)};
  }

  int ven() { return m_board.gpio().level(cNfcControllerModel::kVenPin); }

  cBoardBus m_board;
  // The model takes the board's GPIO, so m_board has to be declared above it.
  const std::shared_ptr<cNfcControllerModel> m_controller = std::make_shared<cNfcControllerModel>(m_board.gpio());
  cNfcEvents m_events;
  cBoardLogCapture m_log;
  std::unique_ptr<Cnfc> m_nfc = std::make_unique<Cnfc>();
};

} // namespace

TEST_F(NfcReader, TextTagIsReportedReadAndSeenToGo)
{
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  EXPECT_EQ(ven(), 1);
  EXPECT_TRUE(m_controller->initialised());
  // Asserted, so that the tag arrives while the reader is already waiting and not during the
  // power-up.
  ASSERT_TRUE(m_log.waitFor("NFC: WAITING FOR DEVICE DISCOVERY"));

  const tBytes message = ndef_message({ndef_text_record("Привет, мир")});
  m_controller->presentTags({tag(0x66, message)});
  auto events = cNfcEvents::waitFor(2);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1}));
  // Event 0 carries the interface record as its data; record() reads it back.
  const NxpNci_RfIntf activated = cNfcEvents::record(events[0]);
  EXPECT_EQ(activated.Protocol, PROT_T2T);
  EXPECT_EQ(activated.ModeTech, MODE_POLL | TECH_PASSIVE_NFCA);
  EXPECT_EQ(activated.MoreTags, 0);
  // Asserted, because the 7 bytes compared next are meaningful just when the ID is that long.
  ASSERT_EQ(activated.Info[NFCA_NFCID_LEN], 7);
  EXPECT_EQ(tBytes(activated.Info + NFCA_NFCID, activated.Info + NFCA_NFCID + 7),
            (tBytes{0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
  EXPECT_EQ(events[1].data, message);
  EXPECT_TRUE(m_log.waitFor("POLL MODE: Remote T2T card activated"));
  EXPECT_TRUE(m_log.waitFor("\tNFCID = 0x04, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66"));
  EXPECT_TRUE(m_log.waitFor("NFC:\tSEL_RES = 0x00"));
  EXPECT_TRUE(m_log.waitFor("Text record: Привет, мир"));

  m_controller->removeTags();
  events = cNfcEvents::waitFor(3);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1, 2}));
  // The removal event still names the card that left, by the last byte of its ID.
  EXPECT_EQ(cNfcEvents::record(events[2]).Info[NFCA_NFCID + 6], 0x66);
  EXPECT_TRUE(m_log.waitFor("NFC:CARD REMOVED"));

  // Discovery runs again: the next tag is found.
  m_controller->presentTags({tag(0x77, ndef_message({ndef_speak_record("снова")}))});
  // Five in total: three from the first tag and two from the new one.
  events = cNfcEvents::waitFor(5);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1, 2, 0, 1}));
  EXPECT_EQ(cNfcEvents::record(events[3]).Info[NFCA_NFCID + 6], 0x77);
}

TEST_F(NfcReader, TwoTagsAreReadInTurnAndGoTogether)
{
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  const tBytes first = ndef_message({ndef_text_record("один")});
  const tBytes second = ndef_message({ndef_wifi_record("Home", kWscAuthWpa2Personal, kWscEncryptionAes, "secret")});
  m_controller->presentTags({tag(0x01, first), tag(0x02, second)});
  auto events = cNfcEvents::waitFor(4);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1, 0, 1}));
  // MoreTags tells that another tag is waiting: 1 with the first, 0 with the last.
  EXPECT_EQ(cNfcEvents::record(events[0]).MoreTags, 1);
  EXPECT_EQ(cNfcEvents::record(events[0]).Info[NFCA_NFCID + 6], 0x01);
  EXPECT_EQ(events[1].data, first);
  EXPECT_EQ(cNfcEvents::record(events[2]).MoreTags, 0);
  EXPECT_EQ(cNfcEvents::record(events[2]).Info[NFCA_NFCID + 6], 0x02);
  EXPECT_EQ(events[3].data, second);
  // "secret" has six characters, hence six # signs, and the clear text must not be in the log.
  EXPECT_TRUE(m_log.waitFor("Network key: ######"));
  EXPECT_EQ(m_log.count("secret"), 0u);

  m_controller->removeTags();
  events = cNfcEvents::waitFor(5);
  // One event 2 stands for both tags, unlike events 0 and 1, which come for each.
  EXPECT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1, 0, 1, 2}));
}

TEST_F(NfcReader, LongMessageReachesTheApplicationWhole)
{
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  // Close to the most a Type 2 tag's 256 blocks hold: four pieces.
  std::string text;
  while (text.size() < 900) text += "Длинный текст для чтения вслух. ";
  // size() counts bytes and a Cyrillic letter takes two in UTF-8, so one round of the loop adds 58
  // and it ends after 16 rounds at 928. Three pieces of 256 hold 768, so a fourth is needed.
  const tBytes message = ndef_message({ndef_speak_record(text)});
  m_controller->presentTags({tag(0x09, message)});
  const auto events = cNfcEvents::waitFor(2);
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1}));
  EXPECT_EQ(events[1].data, message);
  EXPECT_TRUE(m_log.waitFor("Receiving Ndef fragmented message (size = " + std::to_string(message.size())));
  EXPECT_TRUE(m_log.waitFor("Received complete Ndef fragmented message"));
}

TEST_F(NfcReader, StopEndsTheThreadWithTheTagStillThereAndStartFindsItAgain)
{
  // At the device's pace: the stop's bound on the thread's end is the device's second, not a
  // twentieth of it that a busy host can spend before the thread is scheduled at all.
  clock_set_time_scale(1);
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  m_controller->presentTags({tag(0x05, ndef_message({ndef_text_record("тут")}))});
  // Both events must be in before the stop, so that the tag has been read and the presence check
  // is what gets interrupted.
  ASSERT_EQ(cNfcEvents::waitFor(2).size(), 2u);
  // The presence check is running on a tag that stays: the stop still ends it.
  m_nfc->Stop();
  EXPECT_EQ(ven(), 0);
  // The line would mean that the stop gave up waiting for the thread; its absence and the exit
  // line together show a proper end.
  EXPECT_EQ(m_log.count("discovery thread still runs"), 0u);
  EXPECT_TRUE(m_log.waitFor("NFC: EXIT FROM DISCOVERY THREAD"));
  // A stop is no removal.
  EXPECT_EQ(cNfcEvents::numbers(cNfcEvents::waitFor(0, std::chrono::milliseconds(0))), (std::vector<int>{0, 1}));

  // The same object starts again and reports the tag that never left as a new one. The second call
  // finds the reader running and returns true without adding events.
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  EXPECT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  EXPECT_EQ(cNfcEvents::numbers(cNfcEvents::waitFor(4)), (std::vector<int>{0, 1, 0, 1}));
}

TEST_F(NfcReader, ControllerThatDoesNotAnswerLeavesItPoweredDown)
{
  // The chip stays attached but does not acknowledge its address, so the failure comes after VEN
  // was raised, and Start has to lower it again.
  m_board.i2c().setNack(I2C_ADDRESS_NFC, true);
  EXPECT_FALSE(m_nfc->Start(&cNfcEvents::callback));
  EXPECT_TRUE(m_log.waitFor("NFC Error: cannot connect to NXPNCI device"));
  EXPECT_EQ(m_log.levelOf("NFC Error: cannot connect to NXPNCI device"), LOG_LEVEL_ERROR);
  EXPECT_EQ(ven(), 0);
  EXPECT_FALSE(m_nfc->Start(nullptr));

  // Answering again, it starts.
  m_board.i2c().setNack(I2C_ADDRESS_NFC, false);
  // A failed start must leave nothing behind that blocks the next one on the same object.
  EXPECT_TRUE(m_nfc->Start(&cNfcEvents::callback));
}

TEST_F(NfcReader, WaitingForATagLeavesTheBusToTheOtherChips)
{
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  ASSERT_TRUE(m_log.waitFor("NFC: WAITING FOR DEVICE DISCOVERY"));
  // Taken once discovery is waiting, so the opens of the start-up are not counted.
  const unsigned opensBefore = m_board.i2c().openCount();
  // Another driver takes the bus while the reader waits; it is free, so no warning is logged.
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(i2c_bus_open(eI2CChipBattery, 100000, "test", 1), INVALID_HANDLE_VALUE);
    i2c_bus_close(eI2CChipBattery, "test", 2);
  }
  // Exactly the five opens of the loop: the waiting reader has not opened the bus in the meantime,
  // so it watches for the controller without holding or polling the bus.
  EXPECT_EQ(m_board.i2c().openCount(), opensBefore + 5);
  EXPECT_EQ(m_log.count("bus busy"), 0u);
}

TEST_F(NfcReader, ListedTagsThatLeaveBeforeSelectionGiveWayToTheTagsNowThere)
{
  ASSERT_TRUE(m_nfc->Start(&cNfcEvents::callback));
  ASSERT_TRUE(m_log.waitFor("NFC: WAITING FOR DEVICE DISCOVERY"));
  // The reader cannot reach the controller until the field has changed again.
  ASSERT_NE(i2c_bus_open(eI2CChipBattery, 100000, "test", 1), INVALID_HANDLE_VALUE);
  // While the bus is held, two tags are listed and then replaced by a third. The reader meets the
  // stale list first when the bus is free.
  m_controller->presentTags({tag(0x31, ndef_message({ndef_text_record("a")})),
                             tag(0x32, ndef_message({ndef_text_record("b")}))});
  const tBytes now = ndef_message({ndef_text_record("c")});
  m_controller->presentTags({tag(0x33, now)});
  i2c_bus_close(eI2CChipBattery, "test", 2);

  const auto events = cNfcEvents::waitFor(2);
  // Two events and no more: the tags 0x31 and 0x32 must not be reported, nor their absence as a
  // removal.
  ASSERT_EQ(cNfcEvents::numbers(events), (std::vector<int>{0, 1}));
  EXPECT_EQ(cNfcEvents::record(events[0]).Info[NFCA_NFCID + 6], 0x33);
  EXPECT_EQ(events[1].data, now);
}
