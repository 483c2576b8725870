// What the battery tests share: the spoken-report fixture (device root, message rows,
// transcript); a simulated board of kind 320 with what boardctl's bring-up leaves for the
// gauge (the link that reports the kind, the bus, the initialised driver), so the gauge is
// reached through boardctl's exports, but without the power monitor, whose gauge reads would
// compete for the bus at this pace; a bridge that reports the board kind the test chooses;
// scripted keys; a log capture; and a clock quick enough that an hour passes in under a second.
#pragma once

#include "app/keyboard/cBoardBridge.h"
#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/text_format.h"
#include "boardctl/MAX17055/CMAX17055.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "connectivity/battery/cBatteryLearnedData.h"
#include "platform/board/sim/cBoardSimulator.h"
#include "platform/clock/clock.h"
#include "sound/messages/tests/spoken_fixture.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cScriptedKeys.h"
#include "testsupport/cTranscriptReader.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace battery_test {

using spoken_test::Ids;

constexpr uint32_t kHourMs = 3600000;
// The full capacity a quick start sets for the 3500 mAh design capacity (0.5 mAh units).
constexpr uint16_t kQuickStartFullCap = 7000;
// "Батарея заменена" as the transcript shows it.
inline const std::string kReplacedHeard = "text:\xd0\x91\xd0\xb0\xd1\x82\xd0\xb0\xd1\x80\xd0\xb5\xd1\x8f "
                                          "\xd0\xb7\xd0\xb0\xd0\xbc\xd0\xb5\xd0\xbd\xd0\xb5\xd0\xbd\xd0\xb0";

// The one bridge request the battery code makes: the board kind.
class cKindBridge final : public cNoBoardBridge {
public:
  int kind = 2;

  int boardKind() override { return kind; }
};

class cBatteryTest : public spoken_test::cSpokenTest {
protected:
  // The pace of bringing the board up and down.
  static constexpr unsigned kBoardTimeScale = 20;
  // An hour of program time is 0.72 s of host time, far longer than any step between polls.
  static constexpr unsigned kHourTimeScale = 5000;

  cBatteryTest()
  {
    known({"BATTERY_RELP_CONFIRM", "CONFIRM_PLEASE", "SUCCESSFULLY", "ERROR", "CANCELLED_1"});
    kbd_init();
    board_bridge_install(&m_bridge);
  }

  ~cBatteryTest() override
  {
    board_bridge_install(nullptr);
    clock_set_time_scale(1);
  }

  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_boardLog.start();
    ASSERT_TRUE(m_board.start());
    ASSERT_TRUE(I2CBusLockInit());
    // The link's replies are awaited with bounds that the hour's pace would shrink to nothing.
    ASSERT_TRUE(stm32Init(&ignoreLink));
    ASSERT_TRUE(scripted_wait_until([] { return stm32HardwareKind() == STM32_KIND_320; }));
    max17055().init();
    clock_set_time_scale(kHourTimeScale);
  }

  void TearDown() override
  {
    if (HasFailure()) {
      for (const auto& line : m_log.lines()) std::fprintf(stderr, "%s\n", line.text.c_str());
      for (const auto& line : m_boardLog.lines()) std::fprintf(stderr, "board: %s\n", line.text.c_str());
    }
    m_board.gauge().readFaults().failNext(ERROR_SUCCESS, 0);
    kbd_take_pending_key();
    clock_set_time_scale(kBoardTimeScale);
    max17055().reset();
    stm32Deinit();
  }

  static void ignoreLink(DWORD, DWORD) {}

  // The program ends, the gauge loses power with the battery, and the program starts again:
  // boardctl's bring-up configures the gauge after its power-on reset.
  void restartWithPowerLoss()
  {
    max17055().reset();
    m_board.gauge().powerOnReset();
    max17055().init();
  }

  static cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

  // Stores the learned-parameter text and the cycle count as a previous run left them.
  static void storeSaved(const std::string& params, int cycles = 0)
  {
    settings().setValue("battery_learn_params", params.c_str());
    settings().setInt("battery_cycles", cycles, true);
  }

  // A setting as books2.db holds it (not the cache); "<none>" when it has no row.
  static std::string stored(const char* key)
  {
    std::string value;
    return settings().readParam(key, value) ? value : "<none>";
  }

  // The gauge's learned registers in the order of its parameter text.
  std::string gaugeParams()
  {
    const cMax17055Model& gauge = m_board.gauge();
    return string_printf("%u,%u,%u,%u,%u", gauge.reg(cMax17055Model::kRComp0), gauge.reg(cMax17055Model::kTempCo),
                         gauge.reg(cMax17055Model::kFullCapRep), gauge.reg(cMax17055Model::kCycles),
                         gauge.reg(cMax17055Model::kFullCapNom));
  }

  // Makes the gauge stop answering every read, until the test ends or it is called with false.
  void gaugeSilent(bool silent)
  {
    m_board.gauge().readFaults().failNext(silent ? ERROR_GEN_FAILURE : ERROR_SUCCESS, silent ? 1000000u : 0u);
  }

  // Notes the moment after a call that restarted the hour.
  void markPoll() { m_mark = GetTickCount(); }

  // Waits, with a bound, until an hour has passed since the mark.
  bool hourPassed()
  {
    return scripted_wait_until([this] { return GetTickCount() - m_mark >= kHourMs; }, std::chrono::seconds(30));
  }

  // Presses and releases keys, leaving their code in the mailbox.
  void key(uint16_t word)
  {
    m_keys.press(word);
    m_keys.release();
  }

  cKindBridge m_bridge;
  cBoardSimulator m_board{320};
  cBoardLogCapture m_boardLog;
  cLogCapture m_log;
  cScriptedKeys m_keys;
  cTranscriptReader m_reader{m_transcript};
  uint32_t m_mark = 0;
};

}  // namespace battery_test
