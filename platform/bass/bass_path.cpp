#include "platform/bass/bass_path.h"

#include "platform/devroot/devroot_nocase.h"

#include <iconv.h>

#include <cstring>
#include <cwchar>

namespace {

// Converts `size` bytes in the character set `from` to UTF-8; empty when they do not convert.
std::string toUtf8(const char* text, size_t size, const char* from) {
  iconv_t cd = iconv_open("UTF-8", from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in(text, size);
  std::string out(size * 3 + 4, '\0');
  char* src = in.data();
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  size_t done = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  if (done == static_cast<size_t>(-1)) return {};
  out.resize(out.size() - dstLeft);
  return out;
}

} // namespace

// A wide path holds one UTF-16 unit per wchar_t; the program's texts stay in the Basic
// Multilingual Plane, so each unit is its own code point.
std::string bass_host_path(const void* file, DWORD flags) {
  if (!file) return {};
  std::string utf8;
  if (flags & BASS_UNICODE) {
    const auto* wide = static_cast<const wchar_t*>(file);
    utf8 = toUtf8(reinterpret_cast<const char*>(wide), wcslen(wide) * sizeof(wchar_t), "WCHAR_T");
  } else {
    const auto* narrow = static_cast<const char*>(file);
    utf8 = toUtf8(narrow, strlen(narrow), "WINDOWS-1251");
  }
  if (utf8.empty()) return {};
  // The device finds names without regard to case, so a clip named "A.MP3" in a book opens
  // "a.mp3" on the card.
  return devroot_host_path_nocase(utf8);
}
