// State and rules the codec's operations share with its jack thread: the stored recording
// input, the output override, and how the jack registers tell headphones and the routing.
#pragma once

#include <atomic>
#include <cstdint>

// Registers both sides touch.
constexpr uint8_t REG_STATUS = 0x00;
constexpr uint8_t REG_JACK_STATUS = 0x02;
constexpr uint8_t REG_JACK_DETECT = 0x4C;
constexpr uint8_t REG_OUTPUT_ENABLE = 0x4D;
constexpr uint8_t REG_SHUTDOWN = 0x51;

// Register 0x51 values that bracket every routing change.
constexpr uint8_t SHUTDOWN_ENTER = 0x40;
constexpr uint8_t SHUTDOWN_LEAVE = 0xC0;

// 0 microphone, 1 line-in; other values are kept and route nothing.
extern std::atomic<int> g_recordInput;

// When set, the jack thread leaves the output routing alone.
extern std::atomic<bool> g_bOutputOverride;

// Whether headphones are plugged, from the jack status (0x02) and jack detect (0x4C) registers.
bool max_HeadphonesPresent(uint8_t jackStatus, uint8_t jackDetect);

// The output enable value (0x4D) routing to headphones or the speaker, from its previous value.
uint8_t max_OutputRouting(uint8_t previous, bool headphones);
