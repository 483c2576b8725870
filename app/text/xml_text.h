// Text put into XML documents we write ourselves.
#pragma once

#include <string>
#include <string_view>

// The text as element content or attribute value: & < > " ' as entities; control characters
// XML cannot carry (all below 0x20 but tab, line feed and carriage return) are left out.
std::string xml_escaped(std::string_view text);
