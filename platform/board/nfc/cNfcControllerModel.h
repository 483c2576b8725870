// The simulated NFC controller on the board's I2C bus (7-bit address 0x28), powered by its
// enable pin VEN (43) and raising its data-ready pin IRQ (62) while it has an NCI packet for
// the host. It speaks NCI in reader mode over Type 2 tags that hold an NDEF message; tags are
// presented and taken away by the simulator's script.
#pragma once

#include "platform/board/bus/cGpioModel.h"
#include "platform/board/bus/cI2CChipModel.h"

#include <cstdint>
#include <memory>
#include <vector>

class cNfcControllerModel : public cI2CChipModel {
public:
  static constexpr DWORD kVenPin = 43;
  static constexpr DWORD kIrqPin = 62;

  // A Type 2 tag: its 7-byte UID and the NDEF message its data area holds (empty: none).
  struct sTag {
    std::vector<uint8_t> uid;
    std::vector<uint8_t> ndef;
  };

  explicit cNfcControllerModel(cGpioModel& gpio);
  ~cNfcControllerModel() override;

  // Brings the tags into the field together (replacing any there).
  void presentTags(std::vector<sTag> tags);
  // Takes every tag away.
  void removeTags();
  // How many tags are in the field.
  size_t tagCount() const;
  // The tags in the field, in the order they were presented.
  std::vector<sTag> tags() const;
  // Whether the host has reset the controller since VEN last rose.
  bool initialised() const;

  bool write(const uint8_t* data, size_t count) override;
  bool read(uint8_t* out, size_t count) override;

private:
  struct sState;
  std::shared_ptr<sState> m_state;
};
