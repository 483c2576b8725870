// Conversions through the C library's iconv: a converter object with the program's error and
// skipping rules, and the named conversions that skip what the target cannot hold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class IconvConverter {
public:
  // Opens a converter from `source` to `target`; raises std::runtime_error for a buffer size
  // of 0 or an unsupported pair.
  IconvConverter(const std::string& target, const std::string& source, bool skipInvalid,
                 size_t bufferSize);
  ~IconvConverter();
  IconvConverter(const IconvConverter&) = delete;
  IconvConverter& operator=(const IconvConverter&) = delete;

  // Appends the conversion of `input` to `output`; raises std::runtime_error on invalid input
  // unless skipping, when one byte is stepped over and the conversion goes on.
  void convert(std::string_view input, std::string& output);

private:
  void* m_handle;
  bool m_skipInvalid;
  size_t m_bufferSize;
};

// UTF-8 to Windows-1251; Latin letters with marks and ligatures become their base letters
// (latin_base_letters), other characters without a byte are skipped. For logs, file contents and
// the program's own texts; a text from outside that is to be said goes through the speakable
// conversion (speakable_cp1251.h).
std::string iconv_utf8_to_cp1251(const std::string& text);

// Windows-1251 to UTF-8; undefined bytes are skipped.
std::string iconv_cp1251_to_utf8(const std::string& text);

// UTF-8 to CP866; characters without a byte are skipped.
std::string iconv_utf8_to_cp866(const std::string& text);

// Windows-1251 to CP866; characters without a byte are skipped.
std::string iconv_cp1251_to_cp866(const std::string& text);

// CP866 to Windows-1251; characters without a byte are skipped.
std::string iconv_cp866_to_cp1251(const std::string& text);

// A wide text (one UTF-16 unit per element) to UTF-8; broken surrogates are skipped.
std::string iconv_wide_to_utf8(const std::wstring& text);
