// The whole simulated board in one object: the microcontroller on its pseudo-terminal, the
// GPIO lines, the I2C bus with the chips of the chosen hardware kind (codec, FM tuner, and the
// gauge and the NFC controller on kind 320), the LRADC, the Wi-Fi module, the Bluetooth
// module on its own pseudo-terminal (kind 320), the supply side,
// the headphone and line-in jacks, the disks and the USB modem. While it lives, the device
// names and services boardctl uses reach its models; tests and vocamor-sim script the board
// through the accessors.
#pragma once

#include "platform/board/bt/cBtModuleModel.h"
#include "platform/board/bus/cBoardBus.h"
#include "platform/board/charger/cChargerModel.h"
#include "platform/board/codec/cAudioJacks.h"
#include "platform/board/codec/cMax98089Model.h"
#include "platform/board/fm/cSi4705Model.h"
#include "platform/board/gauge/cMax17055Model.h"
#include "platform/board/mcu/cMcuPeer.h"
#include "platform/board/nfc/cNfcControllerModel.h"
#include "platform/board/wifi/cEsp8266Model.h"
#include "platform/storemgr/cDialUpModem.h"
#include "platform/board/storage/cSimStorage.h"

#include <cstdint>
#include <memory>

class cBoardSimulator {
public:
  // A board of the hardware kind (230, 300 or 320) with every model registered and attached,
  // and the power manager's interface classes listed in the registry; start() brings the
  // microcontroller's port up.
  explicit cBoardSimulator(int hardwareKind = 320);
  // Stops the microcontroller and makes every device name unknown again.
  ~cBoardSimulator();
  cBoardSimulator(const cBoardSimulator&) = delete;
  cBoardSimulator& operator=(const cBoardSimulator&) = delete;

  // Registers "COM5:" with the microcontroller's pseudo-terminal and, on kind 320, "COM2:"
  // with the Bluetooth module's; false when either could not be had.
  bool start();

  // The kind the microcontroller reports.
  int hardwareKind() const { return m_kind; }

  cMcuPeer& mcu() { return m_mcu; }
  cBoardBus& bus() { return m_bus; }
  cMax98089Model& codec() { return *m_codec; }
  cSi4705Model& tuner() { return *m_tuner; }
  // The fuel gauge; on the bus only on kind 320.
  cMax17055Model& gauge() { return *m_gauge; }
  // The Wi-Fi module behind "ESP2:".
  cEsp8266Model& wifi() { return m_wifi; }
  // The NFC controller; only kind 320 has one (null elsewhere).
  cNfcControllerModel* nfc() { return m_nfc.get(); }
  // The Bluetooth module behind "COM2:"; only kind 320 has one (null elsewhere).
  cBtModuleModel* bt() { return m_bt.get(); }
  // The supply side: USB supply, charger state, legacy battery readings.
  cChargerModel& charger() { return m_charger; }
  cAudioJacks& jacks() { return m_jacks; }
  // The internal card, the SD slot, USB disks and optical drives.
  cSimStorage& storage() { return m_storage; }
  // The USB modem; it enumerates only while the board's USB host supply is on.
  cDialUpModem& modem() { return cDialUpModem::instance(); }

  // Whether the board's USB host supply is on: the microcontroller's last USB host command
  // on kind 230, the supply pin elsewhere.
  bool usbHostSupplied();

  // Presses keys: the microcontroller sends the key word (0 is the release).
  bool sendKeys(uint16_t keyWord);

private:
  const int m_kind;
  cBoardBus m_bus;
  cMcuPeer m_mcu;
  const std::shared_ptr<cMax98089Model> m_codec = std::make_shared<cMax98089Model>();
  const std::shared_ptr<cSi4705Model> m_tuner = std::make_shared<cSi4705Model>();
  const std::shared_ptr<cMax17055Model> m_gauge = std::make_shared<cMax17055Model>();
  cChargerModel m_charger{m_mcu, m_bus.lradc()};
  cAudioJacks m_jacks{*m_codec, m_bus.gpio(), m_kind};
  cSimStorage m_storage{&m_bus.gpio()};
  cEsp8266Model m_wifi{m_bus.gpio(), m_kind};
  std::shared_ptr<cNfcControllerModel> m_nfc;
  std::unique_ptr<cBtModuleModel> m_bt;
};
