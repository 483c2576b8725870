// The tuner's test bench: a simulated board bus with the Si4705 model, the GPIO handle and
// the bus mutex boardctl opens at load, and a fast clock for the tuner's status polling.
#pragma once

#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/fm/fmradio.h"
#include "boardctl/log/boardlog.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/fm/cSi4705Model.h"
#include "platform/clock/clock.h"
#include "testsupport/cBoardLogCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

using tCommand = std::vector<uint8_t>;

// The pins of boards other than kind 230.
constexpr DWORD kFmResetPin = 49;
constexpr DWORD kFmSecondPin = 47;

class TunerBench : public testing::Test {
protected:
  void SetUp() override
  {
    clock_set_time_scale(50);
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    m_board.i2c().attachChip(I2C_ADDRESS_SI4705, m_tuner);
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_TRUE(I2CBusLockInit());
  }

  void TearDown() override
  {
    FMRadioDeinit();
    I2CBusLockDeinit();
    gpio_handle_close();
  }

  // Powers the tuner up over the given stations and forgets the power-up's commands.
  void powerUp(std::vector<cSi4705Model::sStation> stations)
  {
    m_tuner->setStations(std::move(stations));
    ASSERT_TRUE(FMRadioInit());
    m_tuner->clearCommands();
  }

  // Commands of one kind (by command byte) since the last clear.
  std::vector<tCommand> commandsOf(uint8_t code) const
  {
    std::vector<tCommand> found;
    for (const tCommand& command : m_tuner->commands()) {
      if (!command.empty() && command[0] == code) found.push_back(command);
    }
    return found;
  }

  cBoardLogCapture m_log;
  cBoardBus m_board;
  std::shared_ptr<cSi4705Model> m_tuner = std::make_shared<cSi4705Model>();
};
