// The 29 bytes every recording of the device begins with: an ID3v2.4 tag holding one private
// "XDEV" frame with the model name. The player tells the device's own recordings by them.
#pragma once

#include <array>
#include <cstdint>

inline constexpr std::array<uint8_t, 29> kDeviceRecordingHeader = {
    'I', 'D', '3', 0x04, 0x00, 0x00,  // tag identifier, version 2.4.0, no flags
    0x00, 0x00, 0x00, 0x13,           // synchsafe tag size: 19 bytes follow the tag header
    'X', 'D', 'E', 'V',               // frame identifier
    0x00, 0x00, 0x00, 0x09,           // synchsafe frame size: 9 bytes of content
    0x00, 0x00,                       // frame flags
    0x03,                             // UTF-8
    'K', 'V', 'R', 'A', '3', '0', '2', 0x00,
};
