#include "app/text/text_case.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

int upperAscii(unsigned char c)
{
  return std::toupper(c);
}

// CP866 small letters to their capitals, the extra letter pairs to their even member,
// "\" to "/"; ASCII below 0x7F upper-cased.
unsigned char foldCp866(unsigned char c)
{
  if (c == '\\') return '/';
  if (c < 0x7F) return static_cast<unsigned char>(upperAscii(c));
  if (c >= 0xA0 && c <= 0xAF) return static_cast<unsigned char>(c - 0x20);
  if (c >= 0xE0 && c <= 0xEF) return static_cast<unsigned char>(c - 0x50);
  if (c >= 0xF0 && c <= 0xF7) return static_cast<unsigned char>(c & ~1u);
  return c;
}

}  // namespace

std::string string_to_upper_cp1251(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) c = static_cast<char>(std::toupper(b));
    else if (b >= 0xE0) c = static_cast<char>(b - 0x20);
  }
  return out;
}

std::string string_to_lower_cp1251(std::string_view text)
{
  std::string out(text);
  for (char& c : out) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < 0x80) c = static_cast<char>(std::tolower(b));
    else if (b >= 0xC0 && b <= 0xDF) c = static_cast<char>(b + 0x20);
  }
  return out;
}

int stricmp_cp866_path(const char* a, const char* b)
{
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  for (; *pa != 0 && *pb != 0; ++pa, ++pb) {
    const unsigned char fa = foldCp866(*pa);
    const unsigned char fb = foldCp866(*pb);
    if (fa != fb) return static_cast<signed char>(fa) - static_cast<signed char>(fb);
  }
  return static_cast<int>(*pa) - static_cast<int>(*pb);
}

int compare_nocase(const char* a, const char* b)
{
  return compare_nocase_n(a, b, static_cast<size_t>(-1));
}

int compare_nocase_n(const char* a, const char* b, size_t n)
{
  const unsigned char* pa = reinterpret_cast<const unsigned char*>(a);
  const unsigned char* pb = reinterpret_cast<const unsigned char*>(b);
  for (size_t i = 0; i < n; ++i) {
    const int diff = upperAscii(pa[i]) - upperAscii(pb[i]);
    if (diff != 0 || pa[i] == 0) return diff;
  }
  return 0;
}

bool equals_nocase(const std::string& a, const char* b)
{
  return std::strlen(b) == a.size() && compare_nocase(a.c_str(), b) == 0;
}

const char* find_nocase_n(const char* text, const char* pattern, long n)
{
  const size_t textLength = std::strlen(text);
  const size_t span = n < 0 ? textLength : std::min(textLength, static_cast<size_t>(n));
  const size_t patternLength = std::strlen(pattern);
  if (patternLength > span) return nullptr;
  for (size_t start = 0; start + patternLength <= span; ++start) {
    if (compare_nocase_n(text + start, pattern, patternLength) == 0) return text + start;
  }
  return nullptr;
}
