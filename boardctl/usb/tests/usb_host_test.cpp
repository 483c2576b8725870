#include "boardctl/boardctl/boardctl.h"
#include "boardctl/clb/user_state.h"
#include "boardctl/stm32/stm32.h"
#include "boardctl/usb/tests/usb_fixture.h"
#include "boardctl/usb/usb.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/wince/wince.h"

namespace {

constexpr DWORD kVbusPin = 61;

void ignoreLink(DWORD, DWORD) {}

using UsbHost = UsbBoard;

TEST_F(UsbHost, VbusFollowsTheRequestOnGpio61)
{
  usb_host(1);
  EXPECT_EQ(m_bus.gpio().level(kVbusPin), 1);
  EXPECT_EQ(m_bus.gpio().direction(kVbusPin), cGpioModel::eDirectionOutput);
  usb_host(0);
  EXPECT_EQ(m_bus.gpio().level(kVbusPin), 0);
  EXPECT_TRUE(m_log.waitFor("usb_host: GPIO 0x3D request=OFF output=1 outputError=0 value=1 valueError=0"));

  // A failed pin operation is logged as an error with its code.
  m_bus.gpio().faults().failNext(ERROR_GEN_FAILURE, 1, 1);
  usb_host(1);
  EXPECT_TRUE(m_log.waitFor("usb_host: GPIO 0x3D request=ON output=1 outputError=0 value=0 valueError=31"));
  for (const auto& line : m_log.lines()) {
    if (line.text.find("valueError=31") != std::string::npos) {
      EXPECT_EQ(line.level, LOG_LEVEL_ERROR);
    }
  }

  gpio_handle_close();
  usb_host(1);
  EXPECT_TRUE(m_log.waitFor("usb_host: GPIO API handle is invalid"));
}

// Kind 230: the supply belongs to the microcontroller, switched through the named event.
class UsbHost230 : public UsbBoard {
protected:
  void SetUp() override
  {
    UsbBoard::SetUp();
    m_peer.setRawBoard(230);
    ASSERT_TRUE(m_peer.start());
    ASSERT_TRUE(stm32Init(&ignoreLink));
    g_bDeinit = false;
    m_event = CreateEvent(nullptr, TRUE, FALSE, L"EVENT_USB_HOST");
  }

  void TearDown() override
  {
    CloseHandle(m_event);
    stm32Deinit();
    m_peer.stop();
    UsbBoard::TearDown();
  }

  void signal(DWORD data)
  {
    SetEventData(m_event, data);
    SetEvent(m_event);
  }

  cMcuPeer m_peer;
  HANDLE m_event = nullptr;
};

TEST_F(UsbHost230, EventDataSwitchesTheSupplyThroughTheMicrocontroller)
{
  usb_host(1);
  EXPECT_TRUE(m_log.waitFor("direct GPIO skipped"));
  EXPECT_EQ(m_bus.gpio().direction(kVbusPin), cGpioModel::eDirectionUnset);

  HANDLE thread = CreateThread(nullptr, 0, &UsbThreadProc, nullptr, 0, nullptr);
  ASSERT_NE(thread, nullptr);
  ASSERT_TRUE(m_log.waitFor("UsbThreadProc: started, hardware kind=230"));

  signal(1);
  ASSERT_TRUE(m_peer.waitForCount(cMcuPeer::eSetUsbHost, 1, 10000));
  EXPECT_EQ(m_peer.last(cMcuPeer::eSetUsbHost)->data, std::vector<uint8_t>{1});
  EXPECT_TRUE(m_log.waitFor("UsbThreadProc: USB host ON, COMMAND_SETUSBHOST sent=1"));
  signal(0);
  ASSERT_TRUE(m_peer.waitForCount(cMcuPeer::eSetUsbHost, 2, 10000));
  EXPECT_EQ(m_peer.last(cMcuPeer::eSetUsbHost)->data, std::vector<uint8_t>{0});
  signal(7);
  EXPECT_TRUE(m_log.waitFor("UsbThreadProc: unexpected EVENT_USB_HOST data=7"));

  // The shutdown: deinit flag, then data 2. A thread not yet back at its wait sees the flag
  // first and ends without taking the event; either way data 2 is never taken as a command.
  g_bDeinit = true;
  signal(2);
  EXPECT_EQ(WaitForSingleObject(thread, 10000), WAIT_OBJECT_0);
  CloseHandle(thread);
  EXPECT_TRUE(m_log.waitFor("UsbThreadProc: stopped"));
  EXPECT_EQ(m_log.count("data=2 deinit=0"), 0u);
  EXPECT_EQ(m_peer.countOf(cMcuPeer::eSetUsbHost), 2u);
}

}  // namespace
