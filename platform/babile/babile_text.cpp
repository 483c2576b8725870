/*
 * Converts single-byte text to UTF-8 through a 256-entry table and chooses where to cut long text
 * into runs. The first conversion fills the table under call_once; later ones only read it, so
 * threads share it without a lock. The cutter counts in bytes of its input.
 */
#include "platform/babile/babile_text.h"

#include <iconv.h>

#include <array>
#include <cstring>
#include <mutex>

namespace {

// UTF-8 of each byte value, made once from the system's converter.
const std::array<std::string, 256>& byte_table()
{
  static std::array<std::string, 256> table;
  static std::once_flag made;
  std::call_once(made, [] {
    iconv_t converter = iconv_open("UTF-8", "CP1251");
    for (unsigned byte = 0; byte < 256; ++byte) {
      if (byte < 0x80) {
        table[byte] = std::string(1, static_cast<char>(byte));
        continue;
      }
      char in[1] = {static_cast<char>(byte)};
      char out[8] = {};
      char* inPtr = in;
      char* outPtr = out;
      size_t inLeft = 1;
      size_t outLeft = sizeof out;
      const bool converted = converter != reinterpret_cast<iconv_t>(-1) &&
                             iconv(converter, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1);
      table[byte] = converted ? std::string(out, outPtr) : std::string(" ");
    }
    if (converter != reinterpret_cast<iconv_t>(-1))
      iconv_close(converter);
  });
  return table;
}

bool is_blank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool ends_sentence(char c)
{
  return c == '.' || c == '!' || c == '?' || c == ';' || c == ':' || c == '\n';
}

}  // namespace

std::string babile_cp1251_to_utf8(std::string_view text)
{
  const auto& table = byte_table();
  std::string out;
  out.reserve(text.size() * 2);
  // The cast keeps byte 0xC0 at index 192 where char is signed.
  for (char c : text)
    out += table[static_cast<unsigned char>(c)];
  return out;
}

size_t babile_next_run(std::string_view text, size_t longest)
{
  for (size_t i = 0; i < text.size() && i < longest; ++i) {
    // Requiring a blank after the mark keeps "3.14" whole.
    if (ends_sentence(text[i]) && (i + 1 == text.size() || is_blank(text[i + 1])))
      return i + 1;
  }
  if (text.size() <= longest)
    return text.size();
  // The text is longer than `longest` here, so index `longest` is readable, and a blank there
  // returns `longest` + 1. With 10, indexes 10 down to 6 are tried before the hard cut.
  for (size_t i = longest; i > longest / 2; --i) {
    if (is_blank(text[i]))
      return i + 1;
  }
  return longest;
}
