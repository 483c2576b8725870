// Names of host folder entries as the device's file system treats them: converted to the
// program's Windows-1251 text, compared without regard to case (ASCII and Cyrillic), and
// matched against the "*" and "?" wildcards of a search pattern.
#pragma once

#include <string>
#include <string_view>

// The longest entry name, in UTF-16 units, that a listing hands out.
constexpr size_t IO_MAX_NAME_UNITS = 259;

// Converts a host (UTF-8) entry name to Windows-1251, "*" standing for every character the
// code page lacks; false when the name is longer than IO_MAX_NAME_UNITS.
bool io_host_name_to_cp1251(std::string_view hostName, std::string& name);

// Returns whether two UTF-8 names are equal without regard to ASCII and Cyrillic case.
bool io_names_equal_nocase(std::string_view a, std::string_view b);

// Finds the entry of the open folder `folderFd` (left open) equal to the UTF-8 `name` without
// regard to case; of several, the least in byte order, so that every file system gives the
// same one. False when none is there or the folder cannot be listed.
bool io_find_name_nocase(int folderFd, std::string_view name, std::string& found);

// Returns whether a UTF-8 name matches a UTF-8 search pattern ("*" any run, "?" any one
// character, case ignored; "*.*" matches every name, dotted or not).
bool io_name_matches(std::string_view pattern, std::string_view name);
