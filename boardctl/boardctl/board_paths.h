// Host paths of the few device files boardctl reads and writes itself (the calibration file,
// the version sources, the Wi-Fi overlap file). Callers name them in any letter case
// ("\internal card\bin\..."), so existing components are found without regard to ASCII case.
#pragma once

#include <string>
#include <string_view>

// The host path of a device path with "\" or "/" separators under the device root; each
// component that exists in another letter case is taken as it exists, the rest as given.
std::string board_host_path(std::string_view devicePath);
