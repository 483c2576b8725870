// Pin numbers per role and board.
#include "boardctl/bus/board_pins.h"

#include "boardctl/stm32/stm32.h"

namespace {

struct sPinPair {
  DWORD kind230;
  DWORD otherKinds;
};

// Indexed by eBoardPin.
constexpr sPinPair kPins[] = {
    {51, 51},   // codec mode
    {47, 50},   // line-in detect
    {50, 53},   // microphone / line-in selector
    {39, 49},   // FM reset
    {45, 47},   // FM second pin
    {43, 43},   // NFC enable
    {62, 62},   // NFC interrupt
    {42, 46},   // Wi-Fi / Bluetooth power
    {52, 45},   // ESP8266 reset
    {100, 101}, // ESP8266 card enable
    {61, 61},   // USB host VBUS
    {20, 20},   // device thread level
};

static_assert(sizeof kPins / sizeof kPins[0] == eBoardPinDeviceLevel + 1);

} // namespace

DWORD board_pin(eBoardPin role, int hardwareKind)
{
  const sPinPair& pair = kPins[role];
  return hardwareKind == STM32_KIND_230 ? pair.kind230 : pair.otherKinds;
}
