// Paths of registry keys: the root's name ("HKEY_LOCAL_MACHINE") followed by the components
// of the key, joined by "\".
#pragma once

#include "platform/registry/registry.h"

#include <string>
#include <string_view>

namespace regpath {

// The path of a predefined root; empty for any other handle.
std::wstring ofRoot(HKEY root);

// `path` extended by the components of `subKey` ("\"-separated); empty components, as in a
// leading, trailing or doubled "\", are dropped. A null `subKey` leaves `path` as it is.
std::wstring join(std::wstring path, const wchar_t* subKey);

// The path with its root spelled as the root's name and empty components dropped; empty when
// it does not start with the name of a predefined root.
std::wstring canonical(std::wstring_view path);

}  // namespace regpath
