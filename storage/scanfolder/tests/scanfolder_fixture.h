// What the folder-tree tests share: the tree's root in the device root and small readers of
// the tree's state.
#pragma once

#include "storage/scanfolder/scanfolder.h"
#include "testsupport/cTempDeviceRoot.h"

#include <string>

namespace sf_test {

constexpr const char* kRoot = "/Internal Card/T";

// The relative path of a file node, "none" for no node.
inline std::string pathOf(const cSfFile* file)
{
  return file == nullptr ? "none" : file->getRelativePath();
}

// The listed sub-folder of that name, or null.
inline cSfDir* subdirNamed(cSfDir& dir, const std::string& name)
{
  for (cSfDir* sub = dir.firstSubdir(); sub != nullptr; sub = dir.nextSubdir(sub)) {
    if (sub->getName() == name) return sub;
  }
  return nullptr;
}

// Files a and b in the root, c in folder X, d in folder Y.
inline void layBaseTree(const cTempDeviceRoot& root)
{
  root.writeFile(std::string(kRoot) + "/a", "1");
  root.writeFile(std::string(kRoot) + "/b", "22");
  root.writeFile(std::string(kRoot) + "/X/c", "333");
  root.writeFile(std::string(kRoot) + "/Y/d", "4444");
}

}  // namespace sf_test
