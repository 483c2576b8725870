// The LRADC stream driver's interface ("LDC1:"): control codes (device type 0x22, buffered,
// functions 3018 to 3027) and the 64-byte parameter block passed as the input buffer with an
// input length of 0. Only the fields an operation names are meaningful.
#pragma once

#include "platform/wince/wintypes.h"

#include <cstddef>
#include <cstdint>

constexpr DWORD lradc_ioctl_code(DWORD function) { return (0x22u << 16) | (function << 2); }

constexpr DWORD LRADC_IOCTL_CONFIGURE_CHANNEL = lradc_ioctl_code(3018);
constexpr DWORD LRADC_IOCTL_CONTROL_2C = lradc_ioctl_code(3019);
constexpr DWORD LRADC_IOCTL_CONTROL_30 = lradc_ioctl_code(3020);
constexpr DWORD LRADC_IOCTL_CONTROL_34 = lradc_ioctl_code(3021);
constexpr DWORD LRADC_IOCTL_CONTROL_38 = lradc_ioctl_code(3022);
// Output: the raw 16-bit sample.
constexpr DWORD LRADC_IOCTL_GET_VALUE = lradc_ioctl_code(3023);
// Succeeds when a new sample of the channel is ready.
constexpr DWORD LRADC_IOCTL_CHECK_CHANNEL = lradc_ioctl_code(3024);
constexpr DWORD LRADC_IOCTL_CONTROL_4C = lradc_ioctl_code(3027);

struct LRADC_PARAMS {
  uint32_t reserved0;
  uint32_t channel;
  uint32_t trigger;
  uint32_t reserved12;
  uint8_t samples;
  uint8_t reserved17[3];
  uint32_t triggerArgs[4];
  uint32_t reserved36[2];
  uint32_t configArgs[2];
  uint32_t value;
  uint32_t reserved56[2];
};

static_assert(sizeof(LRADC_PARAMS) == 64);
static_assert(offsetof(LRADC_PARAMS, channel) == 4);
static_assert(offsetof(LRADC_PARAMS, trigger) == 8);
static_assert(offsetof(LRADC_PARAMS, samples) == 16);
static_assert(offsetof(LRADC_PARAMS, triggerArgs) == 20);
static_assert(offsetof(LRADC_PARAMS, configArgs) == 44);
static_assert(offsetof(LRADC_PARAMS, value) == 52);
