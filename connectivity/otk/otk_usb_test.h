// The factory test's USB step: the first USB disk plays the test file for three seconds.
#pragma once

#include <string>

// The file's path on a disk root: leading separators of the name removed; empty when the name
// is empty or would leave the disk (a ".." component).
std::string otkUsbFilePath(const std::string& root, const std::string& name);

// Asks for a USB disk until one is there (false when the operator declines), then plays the
// file from 0 to 3000 ms; false, with the file error and the generic error said, when it could
// not be played.
bool otkUsbTest(const std::string& fileName);
