/*
 * Runs usbmodem_init and usbmodem_deinit against the simulated dial-up modem, a singleton shared
 * by the tests. The modem's supply is tied to the GPIO level of the USB host line, so a dial can
 * succeed only if the code under test has switched the host on first. The tests then read back the
 * phonebook entry, the dial attempts, the open connections and the pin level. Waits run on a
 * scaled clock, so 15 s pass in about 15 ms.
 */
#include "boardctl/boardctl/boardctl.h"
#include "boardctl/usb/tests/usb_fixture.h"
#include "platform/storemgr/ras.h"
#include "platform/clock/clock.h"
#include "platform/registry/registry.h"

#include <string>

namespace {

constexpr DWORD kModemVbusPin = 61;

class UsbModem : public UsbBoard {
protected:
  void SetUp() override
  {
    // The base set-up creates the bus and resets the modem singleton, so the supply hook is
    // installed only after it.
    UsbBoard::SetUp();
    // The modem's 15 s appearance wait and the 100 ms retries run 1000 times faster.
    clock_set_time_scale(1000);
    // The modem enumerates only while the host supply is on.
    cGpioModel& gpio = m_bus.gpio();
    modem().setSupply([&gpio] { return gpio.level(kModemVbusPin) == 1; });
  }

  void TearDown() override
  {
    // Returns the clock to normal speed, so the scale does not carry over into tests that follow.
    clock_set_time_scale(1);
    UsbBoard::TearDown();
  }

  static cDialUpModem& modem() { return cDialUpModem::instance(); }
};

TEST_F(UsbModem, DialsTheEntryAndConnects)
{
  // The name is longer than the one the code looks for, which shows that a partial match is
  // enough.
  modem().setPlugged(true, L"HUAWEI Mobile,cdc ACM");
  modem().expectCredentials(L"mts", L"secret");
  // Three refused dials and one accepted make the four attempts expected below.
  modem().refuseDials(3);
  EXPECT_EQ(usbmodem_init("mts", "secret", "*99#"), 1);
  EXPECT_EQ(m_bus.gpio().level(kModemVbusPin), 1);
  EXPECT_EQ(modem().openConnections(), 1u);
  EXPECT_EQ(modem().dialAttempts(), 4u);
  EXPECT_EQ(modem().entryDevice(L"4G Connection"), L"HUAWEI Mobile,cdc ACM");
  EXPECT_EQ(modem().entryPhoneNumber(L"4G Connection"), L"*99#");
  EXPECT_EQ(modem().entryOptions(L"4G Connection"), 0x6004u);
  EXPECT_EQ(modem().entryNameServers(L"4G Connection"), L"8.8.8.8,8.8.4.4");
  EXPECT_TRUE(m_log.waitFor("usbmodem_init: Dialing *99#..."));
  EXPECT_TRUE(m_log.waitFor("RasGetConnectStatus: code = 8192 status = Connected"));
  EXPECT_TRUE(m_log.waitFor("usbmodem_init- return = TRUE"));
  // The password is never logged.
  for (const auto& line : m_log.lines()) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;

  // A new dial hangs the old connection up first; deinit hangs up and powers the host off.
  EXPECT_EQ(usbmodem_init("mts", "secret", "*99#"), 1);
  EXPECT_EQ(modem().openConnections(), 1u);
  EXPECT_EQ(usbmodem_deinit(), 1);
  EXPECT_EQ(modem().openConnections(), 0u);
  EXPECT_EQ(m_bus.gpio().level(kModemVbusPin), 0);
}

TEST_F(UsbModem, NameServersComeFromTheConfiguration)
{
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, L"SOFTWARE\\VOCAMOR\\USBMODEM", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::wstring primary = L"10.0.0.53";
  // Only three of the four numbers, so this value must be rejected and replaced by its own
  // default, 8.8.4.4. The valid primary address is still used, since the two values are judged
  // separately.
  const std::wstring broken = L"10.0.0";
  // The registry size is in bytes and includes the terminating zero, hence one character more than
  // the text, times the character size.
  RegSetValueEx(key, L"NameServer", 0, REG_SZ, reinterpret_cast<const BYTE*>(primary.c_str()),
                static_cast<DWORD>((primary.size() + 1) * sizeof(wchar_t)));
  RegSetValueEx(key, L"NameServerAlt", 0, REG_SZ, reinterpret_cast<const BYTE*>(broken.c_str()),
                static_cast<DWORD>((broken.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  modem().setPlugged(true);
  EXPECT_EQ(usbmodem_init("", "", "*99#"), 1);
  EXPECT_EQ(modem().entryNameServers(L"4G Connection"), L"10.0.0.53,8.8.4.4");
}

TEST_F(UsbModem, FailuresSwitchTheHostOffAndAnswerFalse)
{
  // The arrange lambdas capture nothing, which lets them convert to plain function pointers; they
  // reach the modem through the static modem().
  struct {
    const char* what;
    bool plugged;
    const wchar_t* name;
    void (*arrange)();
    const char* logged;
  } const cases[] = {
      {"no device", false, L"HUAWEI Mobile,cdc", [] {}, "usbmodem_init: No Device found"},
      {"another modem", true, L"ZTE Modem", [] {}, "usbmodem_init: No modem found"},
      {"never accepted", true, L"HUAWEI Mobile,cdc", [] { modem().refuseDials(1000); },
       "usbmodem_init:Could not connect using RAS"},
      {"wrong password", true, L"HUAWEI Mobile,cdc", [] { modem().expectCredentials(L"user", L"other"); },
       "status = Disconnected"},
      {"status query fails", true, L"HUAWEI Mobile,cdc", [] { modem().failStatusQueries(ERROR_GEN_FAILURE); },
       "usbmodem_init- return = FALSE"},
  };
  for (const auto& row : cases) {
    // Drops the refusals, credentials and query failures of the previous row. The supply hook and
    // the plugged state are then set again before the row's own arrangement.
    modem().reset();
    cGpioModel& gpio = m_bus.gpio();
    modem().setSupply([&gpio] { return gpio.level(kModemVbusPin) == 1; });
    modem().setPlugged(row.plugged, row.name);
    row.arrange();
    EXPECT_EQ(usbmodem_init("user", "pass", "*99#"), 0) << row.what;
    // Whatever the cause of the failure, the host supply must be off and no connection left open.
    EXPECT_EQ(m_bus.gpio().level(kModemVbusPin), 0) << row.what;
    EXPECT_EQ(modem().openConnections(), 0u) << row.what;
    EXPECT_TRUE(m_log.waitFor(row.logged)) << row.what;
  }
}

}  // namespace
