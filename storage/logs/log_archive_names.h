// The names of the program's log files as their rotation sees them: numbered text logs
// ("LOG" and a number, extension ".TXT"), zipped logs (any ".ZIP"), and the order that puts
// the newest zipped log first.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

// The number right after "LOG" at the start of the file name (after the last "/" or ":");
// none when no digit follows. Numbers too large for 64 bits stay at the largest value.
std::optional<uint64_t> log_name_number(const std::string& path);

// Whether the path names a numbered text log: "LOG", a number, extension "TXT" in any case.
bool is_text_log_name(const std::string& path);

// Whether the path names a zipped log: extension "ZIP" in any case.
bool is_zipped_log_name(const std::string& path);

// Whether zipped log `a` is newer than `b`: higher "LOG" numbers first, numbered names before
// others, other names in descending text order.
bool zippedLogNewerFirst(const std::string& a, const std::string& b);
