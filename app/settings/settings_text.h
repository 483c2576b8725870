// How stored setting texts turn into numbers, and how values appear in the log: numbers are
// read the way "%d" and "%u" scan them, and values of secret-looking keys are never shown.
#pragma once

#include <string>

// The number at the start of `text` as "%d" scans it ("12ab" gives 12, " -3" gives -3);
// false when the text does not begin with a number that fits an int.
bool settings_parse_int(const std::string& text, int& value);

// The same for "%u": a leading minus wraps as the C library does ("-1" gives 4294967295).
bool settings_parse_unsigned(const std::string& text, unsigned& value);

// Whether a key names a secret (a password, key, token or cookie) whose value is never logged.
bool settings_is_secret_key(const std::string& key);

// The value as the log may show it: the value itself, or "***" with its length for a secret.
std::string settings_value_for_log(const std::string& key, const std::string& value);
