// The simulated board's bus and disks for the tests of the disk and USB calls: a temporary
// device root, the GPIO driver open, the internal card attached and the slot empty.
#pragma once

#include "boardctl/bus/board_gpio.h"
#include "boardctl/log/boardlog.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/storemgr/cDialUpModem.h"
#include "platform/board/storage/cSimStorage.h"
#include "testsupport/cBoardLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

#include <memory>

class UsbBoard : public testing::Test {
protected:
  void SetUp() override
  {
    log_level_set(LOG_LEVEL_DEBUG);
    m_log.start();
    ASSERT_TRUE(gpio_handle_open());
    m_storage = std::make_unique<cSimStorage>(&m_bus.gpio());
    cDialUpModem::instance().reset();
  }

  void TearDown() override
  {
    m_storage.reset();
    gpio_handle_close();
  }

  cTempDeviceRoot m_root;
  cBoardLogCapture m_log;
  cBoardBus m_bus;
  std::unique_ptr<cSimStorage> m_storage;
};
