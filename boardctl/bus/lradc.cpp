// LRADC driver calls over its parameter block.
#include "boardctl/bus/lradc.h"

#include "platform/board/bus/lradc_driver.h"
#include "platform/wince/wince.h"

namespace {

// The block travels as the input buffer with an input length of 0, as the driver expects.
BOOL control(HANDLE lradc, DWORD code, LRADC_PARAMS& params, void* out = nullptr, DWORD outSize = 0)
{
  // DeviceIoControl needs somewhere to put the byte count when no OVERLAPPED is given, even though
  // the count is not used here.
  DWORD returned = 0;
  return DeviceIoControl(lradc, code, &params, 0, out, outSize, &returned, nullptr);
}

// The controls that name a channel and at most a second value.
BOOL channelControl(HANDLE lradc, DWORD code, DWORD channel, DWORD value = 0, void* out = nullptr, DWORD outSize = 0)
{
  // Zeroed first, so fields that a control does not use reach the driver as 0.
  LRADC_PARAMS params{};
  params.channel = channel;
  params.value = value;
  return control(lradc, code, params, out, outSize);
}

} // namespace

HANDLE LRADCOpenHandle(LPCWSTR deviceName)
{
  HANDLE handle = CreateFile(deviceName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  // CreateFile reports failure as INVALID_HANDLE_VALUE, which is not null. Turning it into null
  // gives callers one value to test and lets LRADCCloseHandle accept the result of a failed open.
  return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

BOOL LRADCCloseHandle(HANDLE lradc)
{
  return lradc == nullptr ? TRUE : CloseHandle(lradc);
}

// The two arguments travel in configArgs, apart from the value field that the simpler controls
// use, so channelControl cannot build this block.
BOOL LRADCConfigureChannel(HANDLE lradc, DWORD channel, DWORD a2, DWORD a3, uint8_t samples)
{
  LRADC_PARAMS params{};
  params.channel = channel;
  params.configArgs[0] = a2;
  params.configArgs[1] = a3;
  params.samples = samples;
  return control(lradc, LRADC_IOCTL_CONFIGURE_CHANNEL, params);
}

BOOL LRADCControl2C(HANDLE lradc, DWORD channel, DWORD value)
{
  return channelControl(lradc, LRADC_IOCTL_CONTROL_2C, channel, value);
}

// The value field goes out as 0 through channelControl's default.
BOOL LRADCControl30(HANDLE lradc, DWORD channel)
{
  return channelControl(lradc, LRADC_IOCTL_CONTROL_30, channel);
}

// The trigger number has its own field in the block, and the channel stays 0. Arguments a2 to a5
// fill triggerArgs[0] to triggerArgs[3] in that order.
BOOL LRADCControl34(HANDLE lradc, DWORD trigger, DWORD a2, DWORD a3, DWORD a4, DWORD a5)
{
  LRADC_PARAMS params{};
  params.trigger = trigger;
  params.triggerArgs[0] = a2;
  params.triggerArgs[1] = a3;
  params.triggerArgs[2] = a4;
  params.triggerArgs[3] = a5;
  return control(lradc, LRADC_IOCTL_CONTROL_34, params);
}

// Uses the same value field as the channel controls but names a trigger instead of a channel, so
// it fills the block itself.
BOOL LRADCControl38(HANDLE lradc, DWORD trigger, DWORD value)
{
  LRADC_PARAMS params{};
  params.trigger = trigger;
  params.value = value;
  return control(lradc, LRADC_IOCTL_CONTROL_38, params);
}

// The driver writes the two-byte sample into the output buffer. A result of 0 can be a real
// reading or a failed call, and the return value does not tell them apart.
uint16_t LRADCGetValue(HANDLE lradc, DWORD channel)
{
  uint16_t sample = 0;
  return channelControl(lradc, LRADC_IOCTL_GET_VALUE, channel, 0, &sample, sizeof sample) ? sample : 0;
}

// The answer is the success of the driver call itself, with no output buffer, so FALSE covers both
// no new sample and a failed call.
BOOL LRADCCheckChannel(HANDLE lradc, DWORD channel)
{
  return channelControl(lradc, LRADC_IOCTL_CHECK_CHANNEL, channel);
}

// Passing value as the channel argument is deliberate: it lands in params.channel, and
// params.value stays 0.
BOOL LRADCControl4C(HANDLE lradc, DWORD value)
{
  return channelControl(lradc, LRADC_IOCTL_CONTROL_4C, value);
}
