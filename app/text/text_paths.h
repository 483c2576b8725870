// Path helpers over the program's 8-bit paths, where "/" and "\" both separate unless stated,
// and the escaping of arbitrary texts into file names that stay within their folder.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

struct PathParts {
  std::string folder;     // with its trailing separator
  std::string name;       // without the extension
  std::string extension;  // with its leading "."
};

// The part after the last "/", else after the last ":", else the whole path (a pointer into
// `path`; "\" does not separate here).
const char* file_name_of(const char* path);

// file_name_of for wide text.
const wchar_t* wfile_name_of(const wchar_t* path);

// The position of the last "." when it follows the last "/", else of the terminator.
const char* file_ext_of(const char* path);

// The folder with "/" (style 1) or "\" appended unless it ends in a separator; empty for an
// empty or null folder.
std::string path_combine(const char* folder, int style);

// The text before the last separator; empty when there is none.
std::string dir_of(std::string_view path);

// The path with every "/" replaced by "\".
std::string slashes_to_backslashes(std::string_view path);

// The folder, name and extension of a path (null or empty: all empty).
PathParts split_path(const char* path);

enum eFileNameScope {
  eEscapeName,  // the text becomes one file name: "/" and "\" are escaped as well
  eEscapePath,  // the text is a whole path: "/" becomes "\" and separators are kept
};

// The text escaped for the file system: bytes outside the file-name set as "$XX", components
// made only of dots as "$2E..." so the result never climbs out of its folder. The last name
// is cut so the whole is shorter than `maxLength` (0: no limit); empty when the folder and
// extension alone do not fit.
std::string escape_file_name(std::string_view text, size_t maxLength, eFileNameScope scope = eEscapeName);
