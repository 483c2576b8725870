/*
 * Builds paths and takes them apart by searching for separator characters, without touching the
 * file system. The functions that return a string leave their argument alone, while path_join_buf
 * writes into the caller's buffer. Two sets decide where text ends: one holds only the slashes,
 * the other adds ":". The helpers firstComponentBounds and extensionDot find positions, with npos
 * for "none", and the public functions cut there.
 */
#include "storage/win32any/path_utils.h"

#include "app/text/codepage.h"

#include <cstring>

namespace {

constexpr char kSeparators[] = "/\\";
constexpr char kNameBoundaries[] = ":/\\";
constexpr size_t kJoinCapacity = 260;

bool isSeparator(char c)
{
  return c == '/' || c == '\\';
}

// Where the first component begins (after leading separators and a drive) and where the
// boundary after it stands (npos when none).
void firstComponentBounds(const std::string& path, size_t& begin, size_t& end)
{
  begin = 0;
  // Text that ends at ":" was a drive, so the search starts again behind it. "A:/Books/x" first
  // gives end 1, then begin 3 and end 8.
  for (;;) {
    begin = path.find_first_not_of(kSeparators, begin);
    if (begin == std::string::npos) {
      begin = path.size();
      end = std::string::npos;
      return;
    }
    end = path.find_first_of(kNameBoundaries, begin);
    if (end == std::string::npos || path[end] != ':') return;
    begin = end + 1;
  }
}

// Where the extension's dot stands, npos when the file name has none.
size_t extensionDot(const std::string& path)
{
  const size_t dot = path.rfind('.');
  if (dot == std::string::npos) return dot;
  const size_t boundary = path.find_last_of(kNameBoundaries);
  // A dot before the last boundary belongs to a folder: in "/a.b/c" the dot at 2 precedes the
  // separator at 4.
  return boundary != std::string::npos && boundary > dot ? std::string::npos : dot;
}

}  // namespace

std::string path_add_slash(const std::string& path)
{
  if (!path.empty() && isSeparator(path.back())) return path;
  return path + "/";
}

std::string path_strip_trailing_slash(const std::string& path)
{
  if (path.empty() || !isSeparator(path.back())) return path;
  return path.substr(0, path.size() - 1);
}

std::string path_strip_leading_slashes(const std::string& path)
{
  const size_t begin = path.find_first_not_of(kSeparators);
  return begin == std::string::npos ? std::string() : path.substr(begin);
}

int path_join_buf(char* buffer, const char* name)
{
  const size_t length = strnlen(buffer, kJoinCapacity);
  if (length >= kJoinCapacity) return 0;
  const bool endsInSeparator = length > 0 && isSeparator(buffer[length - 1]);
  const size_t joined = length + (endsInSeparator ? 0 : 1);
  // Both checks come before the first write, so a refusal changes nothing. A length of 250 without
  // a trailing separator gives joined 251: a name of 8 characters fits (259), one of 9 does not.
  if (joined >= kJoinCapacity || joined + std::strlen(name) >= kJoinCapacity) return 0;
  if (endsInSeparator) {
    buffer[length - 1] = '/';
  } else {
    buffer[length] = '/';
  }
  std::strcpy(buffer + joined, name);
  return 1;
}

std::string path_first_component(const std::string& path)
{
  size_t begin = 0;
  size_t end = 0;
  firstComponentBounds(path, begin, end);
  return path.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string path_after_first_component(const std::string& path)
{
  size_t begin = 0;
  size_t end = 0;
  firstComponentBounds(path, begin, end);
  return end == std::string::npos ? std::string() : path.substr(end + 1);
}

std::string path_parent(const std::string& path)
{
  const size_t separator = path.find_last_of(kSeparators);
  return separator == std::string::npos ? std::string() : path.substr(0, separator);
}

std::string path_file_name(const std::string& path)
{
  const size_t boundary = path.find_last_of(kNameBoundaries);
  return boundary == std::string::npos ? path : path.substr(boundary + 1);
}

std::string path_extension(const std::string& path)
{
  const size_t dot = extensionDot(path);
  return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string path_change_extension(const std::string& path, const std::string& suffix)
{
  // Without a dot the count is npos and substr keeps the whole path. The suffix has to bring its
  // own dot.
  return path.substr(0, extensionDot(path)) + suffix;
}

std::string path_normalize(const std::string& path)
{
  return string_to_lower_cp1251(path_strip_trailing_slash(path));
}
