#include "internet/webclient/web_config.h"

#include "app/win32any/io_path.h"

#include <mutex>

namespace {

// Written by the main thread, read by transfers on any thread: guarded, although the device
// read it bare, since std::string copies are not atomic.
std::mutex g_configLock;
std::string g_svr_cookie_file;
std::string g_web_log_folder;
WebVersion g_web_version;
std::string g_svr_proxy_common;

}  // namespace

void WebClientSetConfig(const char* cookieFile, const char* logFolder, const char*, unsigned hardwareFamily,
                        unsigned minor, unsigned build)
{
  std::string cookie = cookieFile ? cookieFile : "";
  for (char& c : cookie) {
    if (c == '/') c = '\\';
  }
  if (!cookie.empty() && cookie.front() != '\\' && cookie.find(':') == std::string::npos) cookie.insert(0, "\\");
  std::lock_guard guard(g_configLock);
  g_svr_cookie_file = cookie;
  g_web_log_folder = std::string(logFolder ? logFolder : "") + "/";
  g_web_version = {hardwareFamily, minor, build};
}

void WebClientSetProxy(const char* proxy)
{
  std::lock_guard guard(g_configLock);
  g_svr_proxy_common = proxy ? proxy : "";
}

WebVersion webVersion()
{
  std::lock_guard guard(g_configLock);
  return g_web_version;
}

std::string webCookieFile()
{
  std::lock_guard guard(g_configLock);
  return g_svr_cookie_file;
}

std::string webCookieHostFile()
{
  std::string path = webCookieFile();
  if (path.empty()) return {};
  // A drive-letter path has no place on this device's file system.
  if (path.find(':') != std::string::npos) return {};
  std::string hostPath;
  return io_host_path(path, hostPath) ? hostPath : std::string();
}

std::string webLogFolder()
{
  std::lock_guard guard(g_configLock);
  return g_web_log_folder;
}

std::string webProxy()
{
  std::lock_guard guard(g_configLock);
  return g_svr_proxy_common;
}
