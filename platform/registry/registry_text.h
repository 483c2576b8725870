// Text helpers of the registry: its wide names and strings (one UTF-16 unit per wchar_t) to
// and from the UTF-8 of its file, and the case folding under which names compare.
#pragma once

#include <string>
#include <string_view>

namespace regtext {

// UTF-8 of wide text; surrogate pairs are joined, a lone surrogate becomes U+FFFD.
std::string toUtf8(std::wstring_view text);

// Wide text of UTF-8; characters above U+FFFF become surrogate pairs, bad bytes U+FFFD.
std::wstring fromUtf8(std::string_view bytes);

// The form in which two names are equal when they differ only in case (Latin and Cyrillic).
std::wstring fold(std::wstring_view name);

}  // namespace regtext
