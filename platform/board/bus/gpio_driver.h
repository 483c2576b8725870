// The GPIO stream driver's interface ("GPI1:"), as the board support package defines it:
// control codes that take a 32-bit pin number as input; a read answers the level in bit 0
// of a 32-bit output.
#pragma once

#include "platform/wince/wintypes.h"

constexpr DWORD GPIO_IOCTL_SET_PIN = 1;
constexpr DWORD GPIO_IOCTL_CLEAR_PIN = 2;
constexpr DWORD GPIO_IOCTL_READ_PIN = 3;
constexpr DWORD GPIO_IOCTL_MAKE_OUTPUT = 4;
constexpr DWORD GPIO_IOCTL_MAKE_INPUT = 5;
