/*
 * Formats a printf-style message, decodes it from the given code page, escapes it for the log if
 * asked, and writes it to standard error as UTF-8.
 */
#include "app/text/debug_output.h"

#include "app/text/cu_convert.h"
#include "app/text/text_format.h"
#include "app/text/text_strings.h"

#include <cstdarg>
#include <iostream>

namespace {

constexpr size_t kEscapeLimit = 64;
constexpr size_t kEscapedLineLimit = 127;

}  // namespace

void debug_output_printf(unsigned codePage, bool escape, const char* format, ...)
{
  va_list args;
  va_start(args, format);
  const std::string text = string_vprintf(format, args);
  va_end(args);

  std::wstring wide = cu_codepage_to_unicode(codePage, text);
  if (escape) {
    // The cut precedes the line end, so the line end is kept however long the text is.
    wide = escape_wide_for_log(wide, kEscapeLimit).substr(0, kEscapedLineLimit);
    wide += L'\n';
  }
  // The host's console speaks UTF-8.
  std::cerr << cu_unicode_to_utf8(wide) << std::flush;
}
