/*
 * Assembles the board for one hardware kind: the constructor attaches the chips and lists the
 * power classes, and start() then opens the ports.
 */
#include "platform/board/sim/cBoardSimulator.h"

#include "platform/board/power/power_interfaces.h"

namespace {

constexpr int kGaugeKind = 320;
constexpr int kMcuUsbHostKind = 230;
constexpr uint8_t kCodecAddress = 0x10;
constexpr uint8_t kTunerAddress = 0x11;
constexpr uint8_t kGaugeAddress = 0x36;
constexpr uint8_t kNfcAddress = 0x28;
constexpr DWORD kUsbHostPin = 61;

}  // namespace

cBoardSimulator::cBoardSimulator(int hardwareKind)
    : m_kind(hardwareKind)
{
  m_mcu.setRawBoard(static_cast<uint16_t>(hardwareKind));
  m_bus.i2c().attachChip(kCodecAddress, m_codec);
  m_bus.i2c().attachChip(kTunerAddress, m_tuner);
  if (hardwareKind == kGaugeKind) {
    m_bus.i2c().attachChip(kGaugeAddress, m_gauge);
    m_nfc = std::make_shared<cNfcControllerModel>(m_bus.gpio());
    m_bus.i2c().attachChip(kNfcAddress, m_nfc);
    m_bt = std::make_unique<cBtModuleModel>(m_bus.gpio());
  }
  // The modem is a single shared instance that outlives the board, so it is reset here and again
  // on destruction.
  modem().reset();
  modem().setSupply([this] { return usbHostSupplied(); });
  sim_list_power_interfaces();
}

cBoardSimulator::~cBoardSimulator()
{
  modem().reset();
  m_mcu.stop();
}

bool cBoardSimulator::start()
{
  // Without a Bluetooth module the microcontroller alone decides; if it fails, Bluetooth is not
  // started.
  return m_mcu.start() && (!m_bt || m_bt->start());
}

bool cBoardSimulator::usbHostSupplied()
{
  if (m_kind != kMcuUsbHostKind) return m_bus.gpio().level(kUsbHostPin) != 0;
  const auto command = m_mcu.last(cMcuPeer::eSetUsbHost);
  // No command yet, or one without data, counts as supply off.
  return command && !command->data.empty() && command->data[0] != 0;
}

bool cBoardSimulator::sendKeys(uint16_t keyWord)
{
  return m_mcu.sendKeyWord(keyWord);
}
