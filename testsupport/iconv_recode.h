// Test samples in other encodings, made by the C library's iconv so that expectations do not
// rest on the program's own converters.
#pragma once

#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

// Returns the text converted from one iconv encoding name to another; a failure fails the test.
inline std::string iconvRecode(const char* from, const char* to, const std::string& text)
{
  iconv_t converter = iconv_open(to, from);
  if (converter == reinterpret_cast<iconv_t>(-1)) {
    ADD_FAILURE() << "iconv cannot convert " << from << " to " << to;
    return {};
  }
  std::string input = text;
  std::string output(4 * text.size() + 16, '\0');
  char* in = input.data();
  size_t inLeft = input.size();
  char* out = output.data();
  size_t outLeft = output.size();
  if (iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
    ADD_FAILURE() << "iconv failed on a sample for " << to;
  iconv_close(converter);
  output.resize(output.size() - outLeft);
  return output;
}

// The UTF-16 units of a UTF-8 text, as a Word document keeps them.
inline std::u16string utf16Of(const std::string& utf8)
{
  const std::string bytes = iconvRecode("UTF-8", "UTF-16LE", utf8);
  std::u16string text;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  return text;
}
