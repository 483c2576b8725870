/*
 * Works on whole strings held in memory and keeps no state between calls. The trimming and
 * splitting functions return new strings, and urlDecode reports malformed input through its result
 * while still filling its output. The two URL tests look only at the start of the text and do not
 * check the rest of the address.
 */
#include "internet/webhelpers/web_strings.h"

#include "app/text/hex_digit.h"

#include <curl/curl.h>
#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

std::string trimLeft(const std::string& text, const std::string& characters)
{
  const size_t first = text.find_first_not_of(characters);
  return first == std::string::npos ? std::string() : text.substr(first);
}

std::string trimRight(const std::string& text, const std::string& characters)
{
  const size_t last = text.find_last_not_of(characters);
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

std::string trimString(const std::string& text, const std::string& characters)
{
  // The right end goes first; a text made only of trimmed characters is already empty when
  // trimLeft gets it.
  return trimLeft(trimRight(text, characters), characters);
}

std::vector<std::string> splitString(const std::string& text, char delimiter)
{
  std::vector<std::string> pieces;
  std::istringstream stream(text);
  // getline yields no piece after a final delimiter: "a,,b," gives "a", "", "b", where splitAtChar
  // adds a last "".
  for (std::string piece; std::getline(stream, piece, delimiter);) pieces.push_back(piece);
  return pieces;
}

std::vector<std::string> splitAtChar(const std::string& text, char character)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  for (size_t found = text.find(character); found != std::string::npos; found = text.find(character, start)) {
    pieces.push_back(text.substr(start, found - start));
    start = found + 1;
  }
  pieces.push_back(text.substr(start));
  return pieces;
}

bool urlDecode(std::string& out, const std::string& text)
{
  out.clear();
  out.reserve(text.size());
  bool ok = true;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // Must come before the digit test, which would take the second "%" for a bad digit.
    if (i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // The bounds checks turn a cut-off sequence such as "%4" at the end into -1, so it counts as
    // malformed.
    const int high = i + 1 < text.size() ? hex_digit_value(text[i + 1]) : -1;
    const int low = i + 2 < text.size() ? hex_digit_value(text[i + 2]) : -1;
    if (high < 0 || low < 0) {
      out += c;
      ok = false;
      continue;
    }
    // "%2F" gives 2 * 16 + 15 = 47, the byte for "/".
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return ok;
}

std::string escapeCharPercent(const std::string& text, char character)
{
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    if (c == '%') {
      out += "%%";
    } else if (c == character) {
      // Room for "%", two digits and the terminator; the unsigned cast keeps bytes above 0x7F to
      // two digits.
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%2.2x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

std::string curlEscapeString(const std::string& text)
{
  // The explicit length lets embedded zero bytes be escaped too.
  char* escaped = curl_easy_escape(nullptr, text.data(), static_cast<int>(text.size()));
  if (escaped == nullptr) return {};
  std::string out(escaped);
  curl_free(escaped);
  return out;
}

bool isWebUrl(const std::string& url)
{
  return strncasecmp(url.c_str(), "http://", 7) == 0 || strncasecmp(url.c_str(), "https://", 8) == 0;
}

bool urlHasScheme(const std::string& text)
{
  const size_t colon = text.find(':');
  // A colon at index 1, as in "C:/x", is a drive letter and is refused.
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(text[0]))) return false;
  return std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(colon), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
  });
}
