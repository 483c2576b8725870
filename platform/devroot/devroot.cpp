#include "platform/devroot/devroot.h"

#include <cstdlib>
#include <mutex>

namespace {

std::mutex g_lock;
bool g_overridden = false;
std::string g_root;

std::string withoutTrailingSlashes(std::string path)
{
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path == "/" ? std::string() : path;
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

std::string devroot_host_path(std::string_view devicePath)
{
  std::string path(devicePath);
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() != '/') return path;
  return devroot_root() + path;
}
