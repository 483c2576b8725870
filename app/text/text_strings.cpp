/*
 * Joins, trims, splits and renders short strings, with no state shared between calls. The three
 * sets below decide what counts as whitespace, and they differ: only the 8-bit trimming set holds
 * VT, so wide trimming and collapsing leave it in place. Several searches rely on npos being the
 * largest size_t, so that std::min with the text's size turns "not found" into "up to the end".
 */
#include "app/text/text_strings.h"

#include <algorithm>
#include <cstdio>
#include <cwchar>

namespace {

constexpr char kTrimSet[] = " \f\r\n\t\v";
constexpr wchar_t kWideTrimSet[] = L" \t\n\r\f";
constexpr std::string_view kCollapseSet = "\r\n\t\f ";

}  // namespace

std::string join_with_space(const char* first, const char* second)
{
  std::string out = first != nullptr ? first : "";
  if (second == nullptr || *second == '\0') return out;
  if (!out.empty()) out += ' ';
  return out + second;
}

void trim_left_ws(std::string& text)
{
  // In a text of blanks alone nothing is found, and the minimum makes erase remove the whole text.
  text.erase(0, std::min(text.find_first_not_of(kTrimSet), text.size()));
}

void trim_right_ws(std::string& text)
{
  const size_t last = text.find_last_not_of(kTrimSet);
  text.erase(last == std::string::npos ? 0 : last + 1);
}

void trim_ws(std::string& text)
{
  // Trimming the end first leaves fewer characters to move when the start is erased.
  trim_right_ws(text);
  trim_left_ws(text);
}

void wtrim_ws(std::wstring& text)
{
  const size_t last = text.find_last_not_of(kWideTrimSet);
  text.erase(last == std::wstring::npos ? 0 : last + 1);
  text.erase(0, std::min(text.find_first_not_of(kWideTrimSet), text.size()));
}

std::string collapse_whitespace(std::string_view text)
{
  std::string out;
  out.reserve(text.size());
  bool inRun = false;
  for (const char c : text) {
    const bool space = kCollapseSet.find(c) != std::string_view::npos;
    if (!space) out += c;
    else if (!inRun) out += ' ';
    // Only the first blank of a run is written; the flag falls back at the next other character.
    inRun = space;
  }
  return out;
}

std::vector<std::string> split_by_char(std::string_view text, char delimiter)
{
  std::vector<std::string> pieces;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = std::min(text.find(delimiter, start), text.size());
    pieces.emplace_back(text.substr(start, end - start));
    // Without a further delimiter, `end` is the text's size and this step ends the loop. "a,,b,"
    // gives "a", "" and "b".
    start = end + 1;
  }
  return pieces;
}

std::string string_replace_all(std::string_view text, std::string_view pattern, std::string_view replacement)
{
  // An empty pattern matches everywhere and nowhere; nothing is replaced.
  if (pattern.empty()) return std::string(text);
  std::string out;
  size_t start = 0;
  // The search resumes behind the match, so matches do not overlap: replacing "aa" by "b" in "aaa"
  // gives "ba".
  for (size_t found; (found = text.find(pattern, start)) != std::string_view::npos; start = found + pattern.size()) {
    out.append(text.substr(start, found - start));
    out.append(replacement);
  }
  out.append(text.substr(start));
  return out;
}

std::string string_substr_safe(const std::string& text, size_t position, size_t count)
{
  // std::string::substr throws for a position past the end, so that case is caught first; a
  // `count` that is too large is simply cut.
  return position >= text.size() ? std::string() : text.substr(position, count);
}

std::string strip_tags(std::string_view text)
{
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t open = text.find('<', pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    const size_t close = text.find('>', open + 1);
    const size_t nextOpen = text.find('<', open + 1);
    // A second "<" before the ">" counts as an open tag too. The whole input is returned then,
    // including tags already passed.
    if (close == std::string_view::npos || nextOpen < close) return std::string(text);
    // Adjacent tags add no blank: "a<b>c</b>d" becomes "a c d".
    if (open > pos) {
      out.append(text.substr(pos, open - pos));
      out += ' ';
    }
    pos = close + 1;
  }
  return out;
}

std::wstring escape_wide_for_log(std::wstring_view text, size_t limit)
{
  std::wstring out;
  out.reserve(text.size());
  for (const wchar_t c : text) {
    if (c >= 32) {
      out += c;
      continue;
    }
    wchar_t escaped[8];
    std::swprintf(escaped, 8, L"\\x%2.2x", static_cast<unsigned>(c));
    out += escaped;
  }
  // The limit applies to the escaped text, in which a line feed takes four characters. The total
  // reported is that length as well, and the suffix comes on top of the limit.
  if (out.size() <= limit) return out;
  const size_t total = out.size();
  out.resize(limit);
  wchar_t suffix[48];
  std::swprintf(suffix, 48, L"... (total %u chars)", static_cast<unsigned>(total));
  return out + suffix;
}

void parse_ulong_list(const char* text, std::vector<unsigned long>& out)
{
  out.clear();
  if (text == nullptr) return;
  for (;;) {
    unsigned long value = 0;
    int used = 0;
    // %n gives the characters consumed, leading whitespace included, and does not count in
    // sscanf's result. "1, 2,x" gives 1 and 2, while "12 ,5" stops after 12 because a blank
    // follows the number.
    if (std::sscanf(text, "%lu%n", &value, &used) != 1) return;
    out.push_back(value);
    text += used;
    if (*text != ',') return;
    ++text;
  }
}
