// Text in the fixed-size WCHAR arrays of the system's records (RASCONN, PARTINFO ...): filled
// cut to fit and always terminated, read up to the terminator or the array's end.
#pragma once

#include "platform/wince/wintypes.h"

#include <algorithm>
#include <cstddef>
#include <cwchar>
#include <string>

// Stores the text in the field, cut to N - 1 units, terminated.
template <size_t N>
void wince_set_field_text(WCHAR (&field)[N], const std::wstring& text)
{
  const size_t count = std::min(text.size(), N - 1);
  std::wmemcpy(field, text.data(), count);
  field[count] = 0;
}

// The field's text; a field without a terminator gives all N units.
template <size_t N>
std::wstring wince_field_text(const WCHAR (&field)[N])
{
  return std::wstring(field, wcsnlen(field, N));
}
