// The codec's test bench: a simulated board bus with the MAX98089 model and its jacks, the
// GPIO handle and bus mutex boardctl opens at load, the jack events, and a callback thread
// whose user callback records what reached the application. A board kind other than 0 is
// told by a simulated microcontroller over the link.
#pragma once

#include "boardctl/audio_max/max98089.h"
#include "boardctl/bus/board_gpio.h"
#include "boardctl/bus/i2c_bus.h"
#include "boardctl/clb/ClbThread.h"
#include "boardctl/log/boardlog.h"
#include "boardctl/stm32/stm32.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/codec/cAudioJacks.h"
#include "platform/board/codec/cMax98089Model.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cBoardUserCalls.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

using tWrites = std::vector<cMax98089Model::sWrite>;

// Shows a write as "0x51=0x40" in failure messages.
inline void PrintTo(const cMax98089Model::sWrite& write, std::ostream* os)
{
  *os << std::hex << "0x" << static_cast<int>(write.reg) << "=0x" << static_cast<int>(write.value);
}

class CodecBench : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    m_board.i2c().attachChip(I2C_ADDRESS_MAX98089, m_codec);
    ASSERT_TRUE(gpio_handle_open());
    ASSERT_TRUE(I2CBusLockInit());
    ASSERT_TRUE(max_CreateEvents());
    cBoardUserCalls::clear();
    ASSERT_TRUE(clb_start(&cBoardUserCalls::callback));
  }

  void TearDown() override
  {
    max_global_deinit();
    clb_stop();
    stm32Deinit();
    m_mcu.stop();
    max_CloseEvents();
    I2CBusLockDeinit();
    gpio_handle_close();
  }

  // Makes the link report the hardware kind, so the driver picks that board's pins.
  void useBoardKind(int kind)
  {
    m_mcu.setRawBoard(static_cast<uint16_t>(kind));
    ASSERT_TRUE(m_mcu.start());
    ASSERT_TRUE(stm32Init(&OnStm32Event));
    ASSERT_EQ(stm32HardwareKind(), kind);
  }

  // The writes the codec took since the last call.
  tWrites takeWrites()
  {
    tWrites writes = m_codec->writes();
    m_codec->clearWrites();
    return writes;
  }

  cBoardLogCapture m_log;
  cBoardBus m_board;
  cMcuPeer m_mcu;
  std::shared_ptr<cMax98089Model> m_codec = std::make_shared<cMax98089Model>();
  cAudioJacks m_jacks{*m_codec, m_board.gpio(), 0};
};
