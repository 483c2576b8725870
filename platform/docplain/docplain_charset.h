// The character set of an HTML page as docplain reads it: a byte-order mark, else the charset
// its meta element declares, else what its first bytes show (UTF-8, or the Russian single-byte
// code page whose letters read most like Russian text).
#pragma once

#include <string>
#include <string_view>

namespace docplain {

// The iconv name to read the page in, from its first bytes; a byte-order mark is taken off.
std::string pageCharset(std::string& head);

// The charset a meta element declares in the page's head, lower case; empty when none.
std::string metaCharset(std::string_view bytes);

// UTF-8, windows-1251, KOI8-R or CP866 by the bytes alone; a sequence cut at the end of
// `bytes` does not count against UTF-8.
std::string guessCharset(std::string_view bytes);

}  // namespace docplain
