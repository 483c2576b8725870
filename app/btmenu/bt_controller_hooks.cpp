/*
 * Turns raw controller records into text for speech and the log, and owns the single hook slot,
 * which is created on first use.
 */
#include "app/btmenu/bt_controller_hooks.h"

#include <cstdio>
#include <cstring>

std::string BtDeviceRecord::name() const
{
  const char* first = reinterpret_cast<const char*>(bytes + kNameOffset);
  const size_t room = BT_DEVICE_RECORD_SIZE - kNameOffset;
  return std::string(first, strnlen(first, room));
}

std::string BtDeviceRecord::addressText() const
{
  // Six pairs of digits, five colons and the terminator: 18 bytes.
  char text[3 * kAddressSize];
  std::snprintf(text, sizeof text, "%.2x:%.2x:%.2x:%.2x:%.2x:%.2x", bytes[0], bytes[1], bytes[2],
                bytes[3], bytes[4], bytes[5]);
  return text;
}

cHookSlot<BtControllerHooks>& bt_controller_hooks()
{
  static cHookSlot<BtControllerHooks> slot;
  return slot;
}
