/*
 * Runs the library's exports against a simulated board and checks return values, pin states, bus
 * traffic and log lines. BoardFrame repeats its tests for each hardware kind with the board
 * already started, while BoardFrame320 leaves the start to the test, so that faults can be set up
 * beforehand. Bring-up state belongs to the process and not to a fixture, which is why both
 * fixtures call user_deinit at the end. Log lines are awaited with waitFor before their level or
 * absence is checked.
 */
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/boardctl/dllmain.h"
#include "boardctl/bus/board_pins.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/log/CLoggerQueue.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cBoardUserCalls.h"
#include "testsupport/cTempDeviceRoot.h"
#include "testsupport/cerr_capture.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The bring-up on a simulated board of each hardware kind.
class BoardFrame : public testing::TestWithParam<int> {
protected:
  // A board that fails to start ends the test here, before its body runs.
  void SetUp() override { ASSERT_TRUE(m_board.start()); }
  // Runs even after a failed assertion, so the next test does not find the library still
  // initialised and have its user_init refused.
  void TearDown() override { user_deinit(); }

  bool init() { return user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG) != 0; }

  // Whether any packet of the bus reached the chip.
  bool chipAddressed(uint8_t address7)
  {
    for (const auto& packet : m_board.bus().i2c().packets()) {
      if (packet.address == address7) return true;
    }
    return false;
  }

  // Members are destroyed in reverse order, after TearDown: the device root is declared first so
  // that its files outlast the simulated board.
  cTempDeviceRoot m_root;
  cBoardSimulator m_board{GetParam()};
  cBoardLogCapture m_log;
};

}  // namespace

TEST_P(BoardFrame, InitBringsTheBoardUpOnceAndDeinitTakesItDown)
{
  const int kind = GetParam();
  ASSERT_TRUE(init());
  EXPECT_TRUE(m_log.waitFor("user_init- return = true"));
  // A second user_init while the board is up is refused; it does not run the stages again.
  EXPECT_FALSE(init());

  short reportedKind = 0;
  short firmware = 0;
  user_getHardware(&reportedKind, &firmware);
  EXPECT_EQ(reportedKind, kind);

  cGpioModel& gpio = m_board.bus().gpio();
  // Pin numbers are looked up for the kind under test, as the bring-up does, so the same checks
  // serve all three kinds.
  const DWORD codecMode = board_pin(eBoardPinCodecMode, kind);
  EXPECT_EQ(gpio.direction(codecMode), cGpioModel::eDirectionOutput);
  EXPECT_EQ(gpio.level(codecMode), 0);
  const DWORD radio = board_pin(eBoardPinRadioPower, kind);
  EXPECT_EQ(gpio.direction(radio), cGpioModel::eDirectionOutput);
  EXPECT_EQ(gpio.level(radio), 0);
  EXPECT_EQ(gpio.direction(board_pin(eBoardPinLineInDetect, kind)), cGpioModel::eDirectionInput);
  // The first power byte was asked for during the bring-up.
  EXPECT_GE(m_board.mcu().countOf(cMcuPeer::ePowerStatus), 1u);

  // Only kind 320 carries the gauge; only kind 230 needs the USB-host event thread.
  EXPECT_EQ(chipAddressed(I2C_ADDRESS_MAX17055), kind == 320);
  if (kind != 320) {
    EXPECT_TRUE(m_log.waitFor("skip MAX17055 init, hardware kind=" + std::to_string(kind)));
  }
  // Both texts come from the end of startDrivers: kind 230 logs the thread it created, the others
  // log why they have none.
  EXPECT_TRUE(m_log.waitFor(kind == 230 ? "KVRA-202 USB host event thread created"
                                               : "is not required for hardware kind=" + std::to_string(kind)));
  // Expected to fail on each of the three kinds, 320 included, although the board is up by now.
  EXPECT_EQ(nfc_Start(nullptr), 0);

  EXPECT_EQ(user_deinit(), 1);
  if (kind == 230) {
    // Result 0 is WAIT_OBJECT_0: the thread ended by itself within the 1000 ms that
    // usb_host_thread_stop allows.
    EXPECT_TRUE(m_log.waitFor("UsbThreadProc shutdown result=0"));
  }
  // The exports refuse again once the library is down.
  EXPECT_EQ(user_setled(1, 1), 0);
}

TEST_P(BoardFrame, VersionTextJoinsKindBuildChecklistAndIdentification)
{
  m_board.mcu().setIdentification("ABCDEFGHIJKLM");
  // The build number is the second little-endian word: 2A 01 is 0x012A, or 298, printed with four
  // digits as "0298". The first word, 07 00, does not show up in the text.
  m_root.writeFile("/Windows/ver.bin", std::string("\x07\x00\x2A\x01", 4));
  // Just the first four characters, "Q7Z9", go into the version text.
  m_root.writeFile("/Internal Card/bin/checklist.txt", "Q7Z9 and more");
  char text[64] = "untouched";
  // Before the bring-up the call fails and leaves the caller's buffer as it was.
  EXPECT_EQ(user_getver(text, sizeof text), 0);
  EXPECT_STREQ(text, "untouched");

  ASSERT_TRUE(init());
  ASSERT_EQ(user_getver(text, sizeof text), 1);
  const std::string kind = std::to_string(GetParam());
  EXPECT_EQ(std::string(text), kind + ".0298.Q7Z9.ABCDEFGHIJKLM");
  EXPECT_TRUE(m_log.waitFor("user_getver: return " + std::string(text)));

  // A short buffer cuts the text and still counts as success: 8 bytes hold seven characters and
  // the terminator, so "230.0298" becomes "230.029".
  char cut[8] = {};
  ASSERT_EQ(user_getver(cut, sizeof cut), 1);
  EXPECT_EQ(std::string(cut), (kind + ".0298").substr(0, 7));
}

// Each parameterised test above runs three times, with the kind as the suffix of its name.
INSTANTIATE_TEST_SUITE_P(Kinds, BoardFrame, testing::Values(230, 300, 320),
                         testing::PrintToStringParamName());

namespace {

// One export refused: its call, its failure value and the words after "name- ".
struct sRefusal {
  // Also the start of the expected log line: "user_setled" and its words join to "user_setled-
  // boardctl not init return false".
  const char* name;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  int (*call)();
  int failure;
  const char* words;
};

// Kind 320 with no SetUp: each test starts the board itself, which lets it silence the
// microcontroller first or load the library without a bring-up.
class BoardFrame320 : public testing::Test {
protected:
  void TearDown() override { user_deinit(); }
  bool init() { return user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG) != 0; }

  // Calls each export and checks its failure value and its level-1 refusal line.
  template <size_t N>
  void expectRefusals(const sRefusal (&rows)[N])
  {
    for (const sRefusal& row : rows) {
      EXPECT_EQ(row.call(), row.failure) << row.name;
      const std::string line = std::string(row.name) + "- " + row.words;
      // Waiting for the line comes before asking for its level, because levelOf needs a line that
      // has already arrived.
      EXPECT_TRUE(m_log.waitFor(line)) << line;
      EXPECT_EQ(m_log.levelOf(line), LOG_LEVEL_ERROR) << line;
    }
  }

  cTempDeviceRoot m_root;
  cBoardSimulator m_board{320};
  cBoardLogCapture m_log;
};

}  // namespace

// Checks the text that user_getver gives when its sources are absent or too short, on one board
// that stays up throughout.
TEST_F(BoardFrame320, VersionSourcesMissingBecomeZeros)
{
  ASSERT_TRUE(m_board.start());
  ASSERT_TRUE(init());
  struct {
    const char* checklist;  // null: no file
    const char* expected;
  } const rows[] = {
      {nullptr, "320.0000.0000.3200000000001"},
      {"AB", "320.0000.0000.3200000000001"},
      {"WXYZ", "320.0000.WXYZ.3200000000001"},
  };
  // The rows share one device root and each file stays for the next row, so the row without a file
  // has to come first. "AB" is shorter than the four characters needed and gives "0000", the same
  // as no file.
  for (const auto& row : rows) {
    if (row.checklist != nullptr) m_root.writeFile("/Internal Card/bin/checklist.txt", row.checklist);
    char text[64] = {};
    ASSERT_EQ(user_getver(text, sizeof text), 1);
    EXPECT_STREQ(text, row.expected);
  }
  // Error 2 is ERROR_FILE_NOT_FOUND; the missing file costs a warning and turns the build number
  // into "0000", while the call still succeeds.
  EXPECT_TRUE(m_log.waitFor("Cannot open file \\windows\\ver.bin, err 2"));
  EXPECT_EQ(m_log.levelOf("Cannot open file \\windows\\ver.bin"), LOG_LEVEL_WARNING);

  // A microcontroller that stops answering gives thirteen zeros for its identification.
  clock_set_time_scale(50);
  // Silenced after a successful bring-up, so the link exists and only its answers stop.
  m_board.mcu().setSilent(true);
  char text[64] = {};
  ASSERT_EQ(user_getver(text, sizeof text), 1);
  // The kind is still 320 and "WXYZ" is still there from the last row; of the four parts, the
  // identification alone falls back to zeros.
  EXPECT_STREQ(text, "320.0000.WXYZ.0000000000000");
}

// Calls the exports on a library that is loaded but not brought up, and checks that they refuse by
// value and by log line without reaching the hardware.
TEST_F(BoardFrame320, ExportsRefuseBeforeInitWithoutTouchingTheBoard)
{
  ASSERT_TRUE(m_board.start());
  // Attaches by hand, since user_init, which would otherwise do it, is not called here.
  ASSERT_TRUE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  // Most refusals say "boardctl not init"; a few exports keep their own shorter words.
  const sRefusal rows[] = {
      {"user_setled", [] { return user_setled(1, 1); }, 0, "boardctl not init return false"},
      {"user_pushtime", [] { return user_pushtime(); }, 0, "boardctl not init return false"},
      {"user_setalarm", [] { return user_setalarm(7, 30, 1); }, 0, "boardctl not init return false"},
      {"power_sleep", [] { return power_sleep(); }, 0, "boardctl not init return false"},
      {"power_off", [] { return power_off(); }, 0, "boardctl not init return false"},
      {"audio_IsPhoneJack", [] { return audio_IsPhoneJack(); }, 0, "boardctl not init return false"},
      {"audio_IsLineInJack", [] { return audio_IsLineInJack(); }, 0, "boardctl not init return false"},
      {"audio_SelectRecord", [] { return audio_SelectRecord(0); }, 0, "boardctl not init return false"},
      {"audio_SelectOutput", [] { return audio_SelectOutput(1, 0); }, 0, "boardctl not init return false"},
      {"audio_SetPassThrough", [] { return audio_SetPassThrough(1); }, 0, "boardctl not init return false"},
      {"audio_SetVolumeSpk", [] { return audio_SetVolumeSpk(10, 10); }, 0, "boardctl not init return false"},
      {"audio_SetVolumeHP", [] { return audio_SetVolumeHP(10, 10); }, 0, "return false"},
      {"audio_SetMuteSpk", [] { return audio_SetMuteSpk(1); }, 0, "boardctl not init return false"},
      {"fmradio_init", [] { return fmradio_init(); }, 0, "return false"},
      {"fmradio_config", [] { int config[2] = {1, 1}; fmradio_config(config); return 0; }, 0, "return false"},
      {"fmradio_scan", [] { unsigned short found[4]; return fmradio_scan(found, 4); }, 0, "return 0"},
      {"fmradio_setfreq", [] { return static_cast<int>(fmradio_setfreq(10150)); }, 0, "return 0"},
      {"fmradio_seek", [] { return static_cast<int>(fmradio_seek(1)); }, 0, "return 0"},
      {"wifi_GetStatus", [] { return wifi_GetStatus(); }, 0, "boardctl not init return WIFI_POWER_OFF"},
      {"wifi_GetScanList", [] { int list[1]; return wifi_GetScanList(list, 0); }, 0, "boardctl not init return 0"},
      {"wifi_GetConnected", [] { return wifi_GetConnected(nullptr, nullptr); }, 0, "boardctl not init return false"},
      {"wifi_SelectMode", [] { return wifi_SelectMode(1); }, 0, "boardctl not ready"},
      {"wifi_PowerOn", [] { return wifi_PowerOn(); }, -1, "boardctl not init return error"},
      {"wifi_PowerOnMode", [] { return wifi_PowerOnMode(2); }, -1, "boardctl not init return error"},
      {"wifi_PowerOnForWps", [] { return wifi_PowerOnForWps(); }, -1, "boardctl not init return error"},
      {"wifi_PowerOnForProvisioning", [] { return wifi_PowerOnForProvisioning(); }, -1,
       "boardctl not init return error"},
      {"wifi_PowerOnForFirmwareProgramming", [] { return wifi_PowerOnForFirmwareProgramming(); }, -1,
       "boardctl not init return error"},
      {"wifi_PowerOff", [] { wifi_PowerOff(); return 0; }, 0, "boardctl not init return"},
      {"wifi_ConnectAsync", [] { wifi_ConnectAsync(nullptr, 0); return 0; }, 0, "boardctl not init return"},
      {"wifi_StopScan", [] { wifi_StopScan(); return 0; }, 0, "boardctl not init return"},
      {"wifi_StartWps", [] { wifi_StartWps(); return 0; }, 0, "boardctl not init"},
      {"wifi_GetWps", [] { wifi_GetWps(nullptr); return 0; }, 0, "boardctl not init"},
  };
  // The sink and the level normally come in through user_init, so without these two calls the
  // refusal lines would not reach the capture.
  GetLogger()->start(&cBoardLogCapture::sink);
  log_level_set(LOG_LEVEL_DEBUG);
  expectRefusals(rows);
  // Starts at -1 to show that the call writes the 0 itself. This export has no refusal value: it
  // hands back the caller's pointer with a zero status.
  int status = -1;
  EXPECT_EQ(power_getstatus(&status), &status);
  EXPECT_EQ(status, 0);
  // None of the calls above may leave a trace: no bus packet, no pin access and no microcontroller
  // command.
  EXPECT_TRUE(m_board.bus().i2c().packets().empty());
  EXPECT_TRUE(m_board.bus().gpio().calls().empty());
  EXPECT_EQ(m_board.mcu().commands().size(), 0u);
}

// Covers the path where the bring-up stops halfway: the library must stay closed to callers,
// accept a deinit and be ready for another try.
TEST_F(BoardFrame320, DeinitAfterAFailedInitCompletes)
{
  clock_set_time_scale(50);
  // Set before the board starts, so that user_init never gets an answer and stops at stm32Init.
  m_board.mcu().setSilent(true);
  ASSERT_TRUE(m_board.start());
  EXPECT_FALSE(init());
  EXPECT_TRUE(m_log.waitFor("user_init: stm32Init failed"));
  EXPECT_EQ(user_setled(1, 1), 0);
  // Deinit reports success even though the init before it failed.
  EXPECT_EQ(user_deinit(), 1);
  EXPECT_EQ(user_setled(1, 1), 0);

  // The board answers again: a new bring-up succeeds.
  m_board.mcu().setSilent(false);
  // The clock goes back to normal speed before the second bring-up, which has to succeed.
  clock_set_time_scale(1);
  EXPECT_TRUE(init());
}

// No simulator is created here, so "GPI1:" does not exist and process attach fails at its first
// step.
TEST(BoardFrameLoad, NoGpioDriverRefusesTheLoadAndTheBringUp)
{
  cTempDeviceRoot root;
  cCerrCapture debugOutput;
  EXPECT_FALSE(DllMain(nullptr, DLL_PROCESS_ATTACH, nullptr));
  // The message is looked for in the debug output because the load fails before user_init could
  // set a log sink; error 2 means that the device was not found.
  EXPECT_NE(debugOutput.text().find("DllMain: Error create \"GPI1:\" err:2"), std::string::npos);
  // user_init runs the attach on demand, meets the same failure and returns 0.
  EXPECT_EQ(user_init(&cBoardUserCalls::callback, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG), 0);
  EXPECT_EQ(user_init(nullptr, &cBoardLogCapture::sink, LOG_LEVEL_DEBUG), 0);
  // Deinit answers 1 even when nothing was ever brought up.
  EXPECT_EQ(user_deinit(), 1);
}

// The count of six is four probes in bringUpBoard and two in startDrivers; the repeat of the first
// probe does not count because the first one succeeds. Adding or removing a probe moves the point
// of failure, so the number has to follow.
TEST_F(BoardFrame320, CodecThatFailsItsInitLeavesTheLibraryUninitialised)
{
  ASSERT_TRUE(m_board.start());
  // The six stage probes each write the codec's register pointer once; the init table's
  // first write and its retry then go unanswered.
  m_board.codec().faults().failNext(ERROR_GEN_FAILURE, 2, 6);
  // The earlier stages pass and startCodec is the one that fails, which the log line below
  // confirms.
  EXPECT_FALSE(init());
  EXPECT_TRUE(m_log.waitFor("user_init: MAX98089 initialization failed"));
  EXPECT_EQ(m_log.levelOf("user_init: MAX98089 initialization failed"), LOG_LEVEL_ERROR);
  // A late failure closes the exports just like an early one: there is no partly initialised state
  // in which this call works.
  EXPECT_EQ(user_setled(1, 1), 0);
  EXPECT_TRUE(m_log.waitFor("user_setled- boardctl not init return false"));
  EXPECT_EQ(user_deinit(), 1);
}

TEST_F(BoardFrame320, WifiAndNfcAnswerAsPartsWithoutTheirModule)
{
  ASSERT_TRUE(m_board.start());
  ASSERT_TRUE(init());
  // The bring-up made the Wi-Fi manager: the exports answer instead of refusing.
  EXPECT_TRUE(m_log.waitFor("user_init: start standard wifi module"));
  EXPECT_EQ(wifi_GetStatus(), 0);
  EXPECT_TRUE(m_log.waitFor("wifi_GetStatus- return 0"));
  // An absent line can only be checked after a later one has arrived, hence the waitFor just
  // above.
  EXPECT_EQ(m_log.count("wifi = NULL"), 0u);

  EXPECT_EQ(nfc_Start(nullptr), 0);
  // Must return normally although the start before it failed.
  nfc_Stop();
}

TEST_F(BoardFrame320, WifiOverlapFileComesFromThePresentCard)
{
  ASSERT_TRUE(m_board.start());
  m_root.writeFile("/Internal Card/wifi_overlap.ini", "old");
  m_root.writeFile("/External Card/wifi_overlap.ini", "[overlap]\nchannel=6\n");
  // The card goes in before the bring-up, because the copy is made while user_init runs.
  m_board.storage().insertCard();
  ASSERT_TRUE(init());
  // The old content is replaced as a whole, not merged.
  EXPECT_EQ(m_root.readFile("/Internal Card/wifi_overlap.ini"), "[overlap]\nchannel=6\n");
  EXPECT_TRUE(m_log.waitFor("user_init: copy wifi_overlap"));
}

TEST_F(BoardFrame320, WifiOverlapFileStaysWithoutACard)
{
  ASSERT_TRUE(m_board.start());
  m_root.writeFile("/Internal Card/wifi_overlap.ini", "old");
  // The source file exists on the host, but no card is inserted. The copy must follow the card's
  // presence and not whether the file can be found.
  m_root.writeFile("/External Card/wifi_overlap.ini", "new");
  ASSERT_TRUE(init());
  EXPECT_EQ(m_root.readFile("/Internal Card/wifi_overlap.ini"), "old");
}
