// The path functions with which the program builds paths and takes them apart. "/" and "\"
// both separate; ":" ends a drive or device prefix where a function says so.
#pragma once

#include <string>

// The path with "/" appended unless it ends in "/" or "\"; "" gives "/".
std::string path_add_slash(const std::string& path);

// The path without one trailing "/" or "\".
std::string path_strip_trailing_slash(const std::string& path);

// The path without its leading "/" and "\".
std::string path_strip_leading_slashes(const std::string& path);

// Appends a separator (a trailing "\" becomes "/") and `name` to `buffer` of 260 characters.
// Returns 1, or 0 with the buffer unchanged when it holds more than 259 characters or the
// result would not fit in 259.
int path_join_buf(char* buffer, const char* name);

// The first component: leading separators and a drive ("A:") skipped, the text up to the
// next "/", "\" or ":"; the rest of the path when none follows.
std::string path_first_component(const std::string& path);

// The text after the first component and its separator; "" when no separator follows it.
std::string path_after_first_component(const std::string& path);

// The text before the last "/" or "\"; "" when there is none.
std::string path_parent(const std::string& path);

// The text after the last ":", "/" or "\"; the whole path when there is none.
std::string path_file_name(const std::string& path);

// The text after the last "." of the file name (without the dot); "" when the name has none.
std::string path_extension(const std::string& path);

// The path with its extension (from the name's last ".") replaced by `suffix`, or with
// `suffix` appended when the name has none.
std::string path_change_extension(const std::string& path, const std::string& suffix);

// The path without one trailing separator, in lower case (ASCII and Windows-1251 capitals),
// for comparing addresses and paths.
std::string path_normalize(const std::string& path);
