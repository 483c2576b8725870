/*
 * Holds the single slot of device report sources, built on the first call so that an installer can
 * never reach it before it exists.
 */
#include "sound/messages/device_report_hooks.h"

cHookSlot<DeviceReportSources>& device_report_sources()
{
  static cHookSlot<DeviceReportSources> slot;
  return slot;
}
