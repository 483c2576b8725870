/*
 * Turns device paths into host paths under the device root, one component at a time, matching
 * names already on disk without regard to case.
 */
#include "boardctl/boardctl/board_paths.h"

#include "platform/devroot/devroot.h"

#include <filesystem>
#include <strings.h>
#include <system_error>

namespace {

// The entry of the folder whose name equals the component without regard to ASCII case;
// the component itself when none does.
std::string existingName(const std::filesystem::path& folder, const std::string& component)
{
  std::error_code error;
  // An exact match wins over one in another case. Errors go to the code, so an unreadable folder
  // yields the name as given.
  if (std::filesystem::exists(folder / component, error)) return component;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (strcasecmp(name.c_str(), component.c_str()) == 0) return name;
  }
  return component;
}

}  // namespace

std::string board_host_path(std::string_view devicePath)
{
  std::filesystem::path host = devroot_root();
  size_t start = 0;
  while (start <= devicePath.size()) {
    size_t end = devicePath.find_first_of("\\/", start);
    if (end == std::string_view::npos) end = devicePath.size();
    const std::string component(devicePath.substr(start, end - start));
    // Dropping ".." keeps the result under the root: "a\..\b" becomes a/b.
    if (!component.empty() && component != "." && component != "..") host /= existingName(host, component);
    start = end + 1;
  }
  return host.string();
}
