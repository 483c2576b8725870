// Small string helpers shared by the whole program: joining, trimming, collapsing,
// splitting, replacing, markup stripping, log rendering and number lists.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// `first`, then a blank (when something precedes) and `second` when it is not empty; either
// may be null.
std::string join_with_space(const char* first, const char* second);

// Removes blanks, FF, CR, LF, tab and VT at the start, in place.
void trim_left_ws(std::string& text);

// Removes blanks, FF, CR, LF, tab and VT at the end, in place.
void trim_right_ws(std::string& text);

// Removes blanks, FF, CR, LF, tab and VT at both ends, in place.
void trim_ws(std::string& text);

// Removes blanks, tabs, LF, CR and FF at both ends of a wide text, in place.
void wtrim_ws(std::wstring& text);

// A copy in which every run of CR, LF, tab, FF and blank is one blank (nothing trimmed).
std::string collapse_whitespace(std::string_view text);

// The pieces between delimiters; an empty text gives none, a final delimiter no empty piece.
std::vector<std::string> split_by_char(std::string_view text, char delimiter);

// The text with every occurrence of `pattern` replaced; inserted text is not searched again.
std::string string_replace_all(std::string_view text, std::string_view pattern,
                               std::string_view replacement);

// The substring, or empty when `position` is at or past the end.
std::string string_substr_safe(const std::string& text, size_t position, size_t count);

// The text without its markup, each text piece before a tag followed by a blank; unchanged
// when a tag is left open.
std::string strip_tags(std::string_view text);

// A copy with characters below 32 as "\x%2.2x", cut to `limit` and followed by
// "... (total %u chars)" when longer.
std::wstring escape_wide_for_log(std::wstring_view text, size_t limit);

// Reads comma-separated unsigned decimal numbers into `out` (cleared first), up to the first
// place where no number can be read.
void parse_ulong_list(const char* text, std::vector<unsigned long>& out);
