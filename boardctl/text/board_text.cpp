// Windows-1251 <-> UTF-16 for the system calls and log lines of boardctl.
#include "boardctl/text/board_text.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iconv.h>

namespace {

// Converts in pieces of up to 256 output bytes. The unit is the size in bytes of one input
// character, and the replacement must already be in the target encoding. If iconv knows no such
// conversion, the result is empty.
std::string convert(const char* to, const char* from, const char* bytes, size_t size, size_t unit,
                    const char* replacement, size_t replacementSize)
{
  std::string result;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return result;
  char* in = const_cast<char*>(bytes);
  size_t inLeft = size;
  char buffer[256];
  while (inLeft > 0) {
    char* out = buffer;
    size_t outLeft = sizeof buffer;
    // E2BIG only means that the buffer is full: iconv has moved the input on, and the next round
    // continues from there. On other errors the input rests on the bad unit, and what came before
    // it is kept first.
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1) && errno != E2BIG) {
      // An unconvertible unit: take the replacement and go on after it.
      result.append(buffer, static_cast<size_t>(out - buffer));
      result.append(replacement, replacementSize);
      in += unit;
      inLeft -= unit;
      continue;
    }
    result.append(buffer, static_cast<size_t>(out - buffer));
  }
  iconv_close(cd);
  return result;
}

}  // namespace

std::wstring board_widen(std::string_view narrow, size_t limit)
{
  const std::string_view part = narrow.substr(0, std::min(limit, narrow.size()));
  // Passed on as raw bytes, since the output of this direction is wchar_t.
  const wchar_t question = L'?';
  const std::string bytes = convert("WCHAR_T", "CP1251", part.data(), part.size(), 1,
                                    reinterpret_cast<const char*>(&question), sizeof question);
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

std::string board_narrow(std::wstring_view wide)
{
  return convert("CP1251", "WCHAR_T", reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t),
                 sizeof(wchar_t), "?", 1);
}

void board_copy_out(const std::string& text, char* buffer, int length)
{
  if (buffer == nullptr || length < 1) return;
  // Leaves room for the terminator: length 5 takes 4 characters, and length 1 gives an empty
  // string.
  const size_t count = std::min(text.size(), static_cast<size_t>(length - 1));
  std::memcpy(buffer, text.data(), count);
  buffer[count] = 0;
}
