// Stored entry names as the reader hands them out: decoded to UTF-16 units, cleaned so that
// they name no drive and no absolute path, and checked to stay below the folder they are
// written to.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The UTF-16 units of a stored name (up to its first NUL), at most `maxUnits` of them. UTF-8
// when the entry is flagged so or decodes as UTF-8 (bytes that do not decode become U+FFFD);
// an unflagged name that does not decode is CP866, which Russian Windows archivers write.
std::wstring zip_decode_name(std::string_view stored, bool utf8Flagged, size_t maxUnits);

// Repeats until none applies: drops a drive letter with its colon, drops one leading "\" or
// "/", and drops everything up to and including the first "\..\", "\../", "/../" or "/..\".
std::wstring zip_clean_name(std::wstring name);

// Whether a name ends in a separator, which is how archivers mark a folder entry.
bool zip_name_is_folder(std::wstring_view name);

// Either slash separates the parts of a stored name or a target path.
bool zip_is_separator(wchar_t c);

// Whether a target begins with a separator or names a drive ("C:").
bool zip_target_absolute(std::wstring_view target);

// Whether a target stays where it is put: no ".." component (either separator).
bool zip_target_confined(std::wstring_view target);
