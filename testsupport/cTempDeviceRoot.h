// A fresh device root in a temporary host folder for one test: "Internal Card/RUNTIME",
// "Internal Card/bin" and "External Card" exist; device paths map into it for the whole
// process (and VOCAMOR_ROOT names it for programs the test starts). Removed at the end.
#pragma once

#include <string>
#include <string_view>

class cTempDeviceRoot {
public:
  cTempDeviceRoot();
  ~cTempDeviceRoot();
  cTempDeviceRoot(const cTempDeviceRoot&) = delete;
  cTempDeviceRoot& operator=(const cTempDeviceRoot&) = delete;

  // The host folder that stands for the device root.
  const std::string& root() const { return m_root; }

  // Host path of a device path (UTF-8, either separator).
  std::string hostPath(std::string_view devicePath) const;

  // Writes bytes to a device path, creating its folders; returns the host path.
  std::string writeFile(std::string_view devicePath, std::string_view bytes) const;

  // Creates a folder (and its parents) at a device path; returns the host path.
  std::string makeDir(std::string_view devicePath) const;

  // The bytes of the file at a device path; empty when it cannot be read.
  std::string readFile(std::string_view devicePath) const;

  // Whether anything exists at the device path (symbolic links are not followed).
  bool exists(std::string_view devicePath) const;

  // Removes the file or folder tree at a device path (a pulled card, a deleted book).
  void remove(std::string_view devicePath) const;

private:
  std::string m_root;
};
