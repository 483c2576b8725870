#include "connectivity/firmware/esp_report.h"

#include "app/text/cu_convert.h"
#include "connectivity/firmware/esp_package.h"
#include "connectivity/wifi_bt_if/wifi_worker.h"

bool EspReportChipVersion(unsigned& version, std::string& error)
{
  uint32_t value = 0;
  // Asking the module powers it; not while the start-up check has it.
  wifiAwaitModuleGate();
  const bool ok = EspGetChipFirmwareVersion(&value, error, true);
  version = value;
  return ok;
}

std::optional<unsigned> EspReportManifestVersion(const char* root, const char* manifest)
{
  if (root == nullptr || manifest == nullptr) return std::nullopt;
  const std::wstring rootPath = cu_cp1251_to_unicode(root);
  const std::wstring manifestName = cu_cp1251_to_unicode(manifest);
  EspFirmwareUpdateInfo info;
  // The report asks the module once itself; the check may take the cached version.
  EspGetFirmwareUpdateInfoFromRoot(info, rootPath.c_str(), manifestName.c_str(), false);
  if (!info.manifestValid) return std::nullopt;
  return info.manifestVersion;
}
