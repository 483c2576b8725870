// The text of the registry file. One section per key, named by the key's path; one line per
// value, "name = type:data":
//   dword:0000002a              a REG_DWORD, eight hexadecimal digits
//   sz:"text"  expand_sz:"text" a string in UTF-8; \\ \n \r and \xHH escape the rest
//   hex:00ff                    REG_BINARY bytes;  hex(7):...  bytes of another type
// The default value is named "@". In names, control characters, blanks at either end and
// %=[]";#@ are written as %XX so that any name survives the ini syntax.
#pragma once

#include "platform/registry/cRegistryModel.h"

#include <string>

// The file text of a registry.
std::string registry_ini_write(const cRegistryModel& model);

// The registry of a file text. Sections outside the predefined roots and values that cannot
// be read are left out; a later write drops them.
cRegistryModel registry_ini_read(const std::string& text);
