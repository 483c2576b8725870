// The character set of an HTML page as docplain reads it: a byte-order mark, else the charset
// its meta element declares, else its XML declaration's, else what its first bytes show
// (UTF-8, or the Russian single-byte code page a text file of the same bytes is read in).
#pragma once

#include <string>
#include <string_view>

namespace docplain {

// The iconv name to read the page in, from its first bytes; a byte-order mark is taken off.
std::string pageCharset(std::string& head);

// The encoding an XML declaration at the start of the page names, lower case; empty when none.
std::string xmlDeclarationCharset(std::string_view bytes);

// The charset a meta element declares in the page's head, lower case; empty when none.
std::string metaCharset(std::string_view bytes);

// UTF-8 when the bytes are well-formed UTF-8 (a sequence cut at the end of `bytes` does not
// count against it), else windows-1251, KOI8-R, MAC-CYRILLIC, ISO-8859-5 or CP866 by the
// Russian letter frequencies of the bytes.
std::string guessCharset(std::string_view bytes);

}  // namespace docplain
