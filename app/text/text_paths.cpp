/*
 * Splits paths into folder, name and extension, and turns free text into names the file system
 * accepts. Escaping comes first: escapeBytes collects each component separately, so one made only
 * of dots can be recognised before it joins the result. escape_file_name then measures the escaped
 * text, splits it with split_path and shortens only the name. Nothing is kept between calls.
 */
#include "app/text/text_paths.h"

#include <algorithm>
#include <cstring>
#include <cwchar>

namespace {

constexpr std::string_view kSeparators = "/\\";

// Windows-1251 letters (with Ё and ё), digits and the signs that file names may hold.
constexpr std::string_view kFileNameSigns = " !,+-=@&%(){}[];.";

// "$" is not in the accepted set, so a "$" in the text becomes "$24" and cannot be mistaken for
// the start of an escape. "_" is not accepted either and becomes "$5F".
bool isFileNameByte(unsigned char c, bool separatorsKept)
{
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  if (c >= 0xC0 || c == 0xA8 || c == 0xB8) return true;
  if (c == '\\' || c == '/') return separatorsKept;
  return c != 0 && kFileNameSigns.find(static_cast<char>(c)) != std::string_view::npos;
}

void appendEscaped(std::string& out, unsigned char c)
{
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += '$';
  out += kHex[c >> 4];
  out += kHex[c & 0x0F];
}

bool isDotsOnly(std::string_view component)
{
  return !component.empty() && component.find_first_not_of('.') == std::string_view::npos;
}

// Appends a component, with its dots escaped when it is made only of dots ("." and ".."
// would climb out of the folder).
void appendComponent(std::string& out, std::string_view component)
{
  if (!isDotsOnly(component)) {
    out.append(component);
    return;
  }
  for (const char c : component) appendEscaped(out, static_cast<unsigned char>(c));
}

// Bytes gather in `component` until a separator or the end of the text, because the dots-only
// check needs the whole component. With eEscapePath, "a/../b" becomes "a\$2E$2E\b". An empty
// component adds nothing, so leading and doubled separators keep their number.
std::string escapeBytes(std::string_view text, eFileNameScope scope)
{
  const bool separatorsKept = scope == eEscapePath;
  std::string out;
  std::string component;
  for (const char ch : text) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (separatorsKept && (c == '/' || c == '\\')) {
      appendComponent(out, component);
      component.clear();
      out += '\\';
    } else if (isFileNameByte(c, separatorsKept)) {
      component += ch;
    } else {
      appendEscaped(component, c);
    }
  }
  // The last component has no separator after it to flush it.
  appendComponent(out, component);
  return out;
}

}  // namespace

const char* file_name_of(const char* path)
{
  if (const char* slash = std::strrchr(path, '/')) return slash + 1;
  if (const char* colon = std::strrchr(path, ':')) return colon + 1;
  return path;
}

const wchar_t* wfile_name_of(const wchar_t* path)
{
  if (const wchar_t* slash = std::wcsrchr(path, L'/')) return slash + 1;
  if (const wchar_t* colon = std::wcsrchr(path, L':')) return colon + 1;
  return path;
}

const char* file_ext_of(const char* path)
{
  const char* dot = std::strrchr(path, '.');
  const char* slash = std::strrchr(path, '/');
  // A dot before the last "/" belongs to a folder: "a.b/c" has no extension.
  if (dot != nullptr && (slash == nullptr || dot > slash)) return dot;
  return path + std::strlen(path);
}

std::string path_combine(const char* folder, int style)
{
  if (folder == nullptr || *folder == '\0') return {};
  std::string out = folder;
  if (kSeparators.find(out.back()) == std::string_view::npos) out += style == 1 ? '/' : '\\';
  return out;
}

std::string dir_of(std::string_view path)
{
  // A separator at position 0 also gives an empty result, so "/file" and "file" look the same to
  // the caller.
  const size_t last = path.find_last_of(kSeparators);
  return last == std::string_view::npos ? std::string() : std::string(path.substr(0, last));
}

std::string slashes_to_backslashes(std::string_view path)
{
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

PathParts split_path(const char* path)
{
  PathParts parts;
  if (path == nullptr || *path == '\0') return parts;
  const std::string_view text = path;
  const size_t last = text.find_last_of(kSeparators);
  // The folder keeps its separator and the extension its dot, so joining the three parts gives the
  // path back unchanged.
  const size_t fileStart = last == std::string_view::npos ? 0 : last + 1;
  parts.folder = text.substr(0, fileStart);
  const std::string_view file = text.substr(fileStart);
  // Only the last dot counts: "a.tar.gz" gives "a.tar" and ".gz", while ".cfg" gives an empty name
  // and the extension ".cfg".
  const size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) {
    parts.name = file;
  } else {
    parts.name = file.substr(0, dot);
    parts.extension = file.substr(dot);
  }
  return parts;
}

std::string escape_file_name(std::string_view text, size_t maxLength, eFileNameScope scope)
{
  const std::string escaped = escapeBytes(text, scope);
  // The comparison is strict, which leaves room for a terminator in a buffer of `maxLength`
  // characters.
  if (maxLength == 0 || escaped.size() < maxLength) return escaped;

  // A NUL in the text has already become "$00", so c_str() hands over the whole escaped text.
  PathParts parts = split_path(escaped.c_str());
  const size_t kept = parts.folder.size() + parts.extension.size();
  // `maxLength` is not 0 here, so the subtraction cannot wrap. At least one character must remain
  // for the name.
  if (kept >= maxLength - 1) return {};
  // With a limit of 10, "abcdefghij.txt" keeps 4 characters for ".txt" and 5 for the name, giving
  // "abcde.txt".
  parts.name.resize(std::min(parts.name.size(), maxLength - 1 - kept));
  // Cutting the name must not leave a component that climbs out either.
  if (isDotsOnly(parts.name + parts.extension)) return {};
  return parts.folder + parts.name + parts.extension;
}
