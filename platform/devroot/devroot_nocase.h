// Names on the device's file system are found without regard to case (ASCII and Cyrillic), as
// on the device; the host file system is case-sensitive, so existing entries are looked up by
// listing their folder. The one home of that rule for the file layer and the audio library.
#pragma once

#include <string>
#include <string_view>

// The letter's lower case for ASCII and the Cyrillic letters of Windows-1251; else the unit.
wchar_t devroot_fold_unit(wchar_t unit);

// Returns whether two UTF-8 names are equal without regard to ASCII and Cyrillic case; bytes
// that are not letters must be equal.
bool devroot_names_equal_nocase(std::string_view a, std::string_view b);

// Finds the entry of the open folder `folderFd` (left open) equal to the UTF-8 `name` without
// regard to case; of several, the least in byte order, so that every file system gives the
// same one. When none is equal, a '*' of `name` stands for one character that the file layer
// could not show in the device's code page (or bytes that are not UTF-8), so that a name
// listed that way opens again. False when none is there or the folder cannot be listed.
bool devroot_find_name_nocase(int folderFd, std::string_view name, std::string& found);

// devroot_join, then every component of an absolute path that is not there as written takes
// the name of an existing entry equal to it without regard to case; components from the first
// one found in no case on are kept as written (a file or folder yet to be made). False, with
// `hostPath` untouched, when the path is refused by devroot_resolve.
bool devroot_join_nocase(std::string_view devicePath, std::string& hostPath);

// devroot_join_nocase for callers that open what they are given: the host path, or an empty
// path (which opens nothing) when the device path is refused.
std::string devroot_host_path_nocase(std::string_view devicePath);
