// Device paths on the host: the program's Windows-1251 device paths ("/Internal Card/..." with
// either separator) are checked by the device's length and code-page rules, converted to
// UTF-8 host names and placed under the device root. Names are found without regard to case,
// as the device's file system finds them; new names are created as given.
#pragma once

#include <string>
#include <string_view>

// The longest device path in bytes (the system's 260-unit buffer holds it and the terminator).
constexpr size_t IO_MAX_PATH_CHARS = 259;

// Converts a Windows-1251 device path to UTF-8. False with the thread's last error set when
// it is longer than 260 bytes (BAD_PATHNAME), exactly 260 (INSUFFICIENT_BUFFER), or holds a
// byte the code page leaves undefined (NO_UNICODE_TRANSLATION).
bool io_device_path_utf8(std::string_view devicePath, std::string& utf8Path);

// The host path of a UTF-8 device path. Where the path does not exist as written, its
// existing components are looked up without regard to case and the rest is kept as given.
// "." and ".." are resolved first; false with PATH_NOT_FOUND when a ".." would climb above
// the device root.
bool io_host_path_utf8(std::string_view utf8Path, std::string& hostPath);

// The host path of a Windows-1251 device path, for code that opens files by other means
// (SQLite, streams); false with the thread's last error set when the path is refused.
bool io_host_path(std::string_view devicePath, std::string& hostPath);

// The host path of a Windows-1251 device path taken as written, without looking names up:
// for a first attempt of an operation that fails harmlessly when the name differs in case.
bool io_host_path_as_written(std::string_view devicePath, std::string& hostPath);

// The host path of a UTF-16 device path; false with the thread's last error set when refused.
bool io_host_path_w(std::wstring_view devicePath, std::string& hostPath);
