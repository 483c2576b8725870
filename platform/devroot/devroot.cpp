/*
 * Turns device paths into host paths by text alone, without looking at the disk. devroot_resolve
 * normalizes the path and refuses a climb, then devroot_join puts the root before an absolute
 * result. The root is shared state behind g_lock: devroot_set_root writes it, and devroot_root
 * returns a copy, reading the environment at each call while no override is set.
 */
#include "platform/devroot/devroot.h"

#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex g_lock;
// Kept apart from g_root because an override of "/" is stored as an empty string.
bool g_overridden = false;
std::string g_root;

std::string withoutTrailingSlashes(std::string path)
{
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // An empty root keeps joined paths from starting with "//".
  return path == "/" ? std::string() : path;
}

bool isSeparator(char c)
{
  return c == '/' || c == '\\';
}

}  // namespace

std::string devroot_root()
{
  std::lock_guard<std::mutex> lock(g_lock);
  if (g_overridden) return g_root;
  const char* env = std::getenv("VOCAMOR_ROOT");
  return withoutTrailingSlashes(env != nullptr && *env != '\0' ? env : ".");
}

void devroot_set_root(const std::string& hostFolder)
{
  std::lock_guard<std::mutex> lock(g_lock);
  g_overridden = !hostFolder.empty();
  g_root = withoutTrailingSlashes(hostFolder);
}

bool devroot_resolve(std::string_view devicePath, std::string& resolved)
{
  std::vector<std::string_view> components;
  size_t start = 0;
  while (start < devicePath.size()) {
    size_t end = start;
    while (end < devicePath.size() && !isSeparator(devicePath[end])) ++end;
    const std::string_view component = devicePath.substr(start, end - start);
    if (component == "..") {
      // In "/a/../../b" the first ".." removes "a" and the second finds nothing left, so the path
      // is refused.
      if (components.empty()) return false;
      components.pop_back();
    } else if (!component.empty() && component != ".") {
      components.push_back(component);
    }
    start = end + 1;
  }
  const bool absolute = !devicePath.empty() && isSeparator(devicePath.front());
  std::string path = absolute ? "/" : "";
  for (size_t i = 0; i < components.size(); ++i) {
    if (i > 0) path += '/';
    path += components[i];
  }
  const bool trailing = !devicePath.empty() && isSeparator(devicePath.back());
  if (trailing && !components.empty()) path += '/';
  // "a/.." leaves no components and becomes ".", since an empty result would no longer name a
  // folder.
  if (path.empty() && !devicePath.empty()) path.push_back('.');
  resolved = std::move(path);
  return true;
}

bool devroot_join(std::string_view devicePath, std::string& hostPath)
{
  std::string resolved;
  if (!devroot_resolve(devicePath, resolved)) return false;
  const bool absolute = !resolved.empty() && resolved.front() == '/';
  hostPath = absolute ? devroot_root() + resolved : std::move(resolved);
  return true;
}

std::string devroot_host_path(std::string_view devicePath)
{
  std::string hostPath;
  if (!devroot_join(devicePath, hostPath)) return {};
  return hostPath;
}
