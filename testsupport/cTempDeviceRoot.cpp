/*
 * Builds a private directory tree and points both this process and its future children at it. The
 * constructor sets the root before it creates the standard folders, and the destructor deletes the
 * tree and clears both settings. The file methods all go through hostPath, which turns a device
 * path into one below m_root. Root and environment variable are process-wide, so two live objects
 * would overwrite each other's setting.
 */
#include "testsupport/cTempDeviceRoot.h"

#include "platform/devroot/devroot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

cTempDeviceRoot::cTempDeviceRoot()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vocamor-root-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cTempDeviceRoot: mkdtemp failed");
  m_root = pattern;
  devroot_set_root(m_root);
  setenv("VOCAMOR_ROOT", m_root.c_str(), 1);
  makeDir("/Internal Card/RUNTIME");
  makeDir("/Internal Card/bin");
  makeDir("/External Card");
}

cTempDeviceRoot::~cTempDeviceRoot()
{
  std::error_code ec;
  // The error_code overload reports failure without throwing, which a destructor must not do.
  fs::remove_all(m_root, ec);
  devroot_set_root("");
  unsetenv("VOCAMOR_ROOT");
}

std::string cTempDeviceRoot::hostPath(std::string_view devicePath) const
{
  std::string path(devicePath);
  // "Internal Card\bin" becomes "/Internal Card/bin" and is then appended to m_root; an empty path
  // gives the root with a trailing slash.
  for (char& c : path) {
    if (c == '\\') c = '/';
  }
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return m_root + path;
}

std::string cTempDeviceRoot::writeFile(std::string_view devicePath, std::string_view bytes) const
{
  const std::string host = hostPath(devicePath);
  fs::create_directories(fs::path(host).parent_path());
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cTempDeviceRoot: cannot write " + host);
  return host;
}

std::string cTempDeviceRoot::makeDir(std::string_view devicePath) const
{
  const std::string host = hostPath(devicePath);
  fs::create_directories(host);
  return host;
}

std::string cTempDeviceRoot::readFile(std::string_view devicePath) const
{
  std::ifstream in(hostPath(devicePath), std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool cTempDeviceRoot::exists(std::string_view devicePath) const
{
  std::error_code ec;
  // Since the link itself is examined, a dangling link counts as existing.
  return fs::exists(fs::symlink_status(hostPath(devicePath), ec));
}

void cTempDeviceRoot::remove(std::string_view devicePath) const
{
  std::error_code ec;
  fs::remove_all(hostPath(devicePath), ec);
}
