#include "app/modes/device_serial.h"

#include "app/log/sdlog.h"
#include "sound/messages/device_report_hooks.h"
#include "sound/messages/playmsg.h"

#include <algorithm>

namespace {

constexpr size_t kVersionSize = 100;
constexpr size_t kSerialLength = 13;
constexpr size_t kPartOffset = 8;
constexpr size_t kPartLength = 5;

}  // namespace

bool get_device_serial_part(std::string& out)
{
  const auto versionText = device_report_sources().get().boardVersionText;
  std::string version;
  if (!versionText || !versionText(version)) {
    sdlog_error("%s: board version not available", "get_device_serial_part");
    return false;
  }
  version.resize(std::min(version.size(), kVersionSize));
  const size_t dot = version.rfind('.');
  const std::string serial = dot == std::string::npos ? std::string() : version.substr(dot + 1);
  if (serial == std::string(kSerialLength, '9')) {
    if (!IsReplacedBySignal("MSGID_SERIAL_NOTSET")) SayMessage("MSGID_SERIAL_NOTSET", true);
    return false;
  }
  // A short tail would give a part of the wrong length, which the catalogue would reject later.
  if (serial.size() < kPartOffset + kPartLength) {
    sdlog_error("%s: no serial in version \"%s\"", "get_device_serial_part", version.c_str());
    return false;
  }
  out = serial.substr(kPartOffset, kPartLength);
  return true;
}
