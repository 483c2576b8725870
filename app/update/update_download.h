// The online update's work: decide from the update description whether this device needs a
// package (program, system image or voice), download it to the external card with spoken
// progress, and unpack it there for the installer that runs after the restart.
#pragma once

#include <cstdint>
#include <string>

// Progress of a download in kilobytes, called while the size is known; false aborts it.
using UpdateProgressFn = bool (*)(uint32_t totalKb, uint32_t receivedKb, void* context);

// Checks for an update and brings it into `folder`; `path` receives the downloaded package's
// path once it is known (the caller deletes that file afterwards). 1 when a package was
// unpacked and a restart is due, 0 when there is nothing to do or after a failure that has
// been spoken, -1 after a failure that has been spoken.
int checkUpdate(const std::string& folder, std::string& path, UpdateProgressFn progress, void* context);

// The Windows-1251 file name under which the package at `url` is saved: the last part of
// its path, without query or fragment. False for a name that could leave the target folder
// or names nothing ("", ".", "..").
bool update_package_file_name(const std::string& url, std::string& name);
