// HTML's named characters, as XHTML 1.0 declares them (its Latin-1, symbol and special sets, 253
// names), known without the DTD that declares them: e-book chapters and FictionBook files made
// by small tools or by hand write them with no DOCTYPE, and no DTD is ever read.
#pragma once

#include <string>
#include <string_view>

// The UTF-8 text of the named character (names are case-sensitive), or null for a name that
// is none of them. A soft hyphen (&shy;) only marks where a word may break and reads as nothing.
const char* xhtml_entity_text(std::string_view name);

// The text that stands for a reference to `name`: the character it names, or the reference
// itself ("&name;") when the name is unknown, so that what the document shows is not lost.
std::string xhtml_entity_or_reference(std::string_view name);
