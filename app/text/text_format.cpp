#include "app/text/text_format.h"

#include <cstdio>
#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr char kLowMemory[] = "<low memory>";
constexpr size_t kFirstBuffer = 256;
// The wide formatter cannot tell a short buffer from a bad format; growth stops here.
constexpr size_t kWideBufferLimit = size_t{1} << 24;

// The absolute value without overflow for the most negative value.
unsigned long magnitude(long value)
{
  return value < 0 ? 0ul - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
}

std::string signPrefix(long value)
{
  return value < 0 ? "-" : "";
}

}  // namespace

int safe_vsnprintf(char* buffer, size_t size, const char* format, va_list args)
{
  if (buffer == nullptr || size == 0) return -1;
  const int length = std::vsnprintf(buffer, size, format, args);
  if (length < 0) {
    buffer[0] = '\0';
    return -1;
  }
  return static_cast<size_t>(length) < size ? length : -1;
}

int safe_vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list args)
{
  if (buffer == nullptr || count == 0) return -1;
  const int length = std::vswprintf(buffer, count, format, args);
  return length < 0 ? -1 : length;
}

std::string string_vprintf(const char* format, va_list args)
{
  for (size_t size = kFirstBuffer;; size *= 2) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) return kLowMemory;
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(buffer.get(), size, format, copy);
    va_end(copy);
    // A text the formatter cannot count (longer than it can report) cannot be had either.
    if (length < 0) return kLowMemory;
    if (static_cast<size_t>(length) < size) return std::string(buffer.get(), static_cast<size_t>(length));
    while (size <= static_cast<size_t>(length) / 2) size *= 2;
  }
}

std::string string_printf(const char* format, ...)
{
  va_list args;
  va_start(args, format);
  std::string text = string_vprintf(format, args);
  va_end(args);
  return text;
}

std::wstring wstring_printf(const wchar_t* format, ...)
{
  for (size_t size = kFirstBuffer; size <= kWideBufferLimit; size *= 2) {
    std::unique_ptr<wchar_t[]> buffer(new (std::nothrow) wchar_t[size]);
    if (!buffer) break;
    va_list args;
    va_start(args, format);
    const int length = safe_vsnwprintf(buffer.get(), size, format, args);
    va_end(args);
    if (length >= 0) return std::wstring(buffer.get(), static_cast<size_t>(length));
  }
  return L"<low memory>";
}

std::string win32_error_text(DWORD error)
{
  return string_printf("WIN32 error %u", static_cast<unsigned>(error));
}

std::string format_fixed_point(long value, unsigned places)
{
  if (places == 0) return string_printf("%ld", value);
  std::string digits = std::to_string(magnitude(value));
  if (digits.size() <= places) digits.insert(0, places + 1 - digits.size(), '0');
  digits.insert(digits.size() - places, 1, '.');
  return signPrefix(value) + digits;
}

std::string format_tenths(long thousandths)
{
  const unsigned long u = magnitude(thousandths);
  return signPrefix(thousandths) + string_printf("%lu.%1.1lu", u / 1000, u % 1000 / 100);
}

std::string format_duration(long milliseconds)
{
  const unsigned long u = magnitude(milliseconds);
  return signPrefix(milliseconds) +
         string_printf("%2.2lu.%2.2lu.%2.2lu.%1.1lu", u / 3600000, u / 60000 % 60, u / 1000 % 60, u % 1000 / 100);
}

std::string hex_dump_text(const void* data, size_t count)
{
  const unsigned char* bytes = static_cast<const unsigned char*>(data);
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += string_printf("0x%2.2x", bytes[i]);
  }
  return out;
}

std::string formatULongList(const std::vector<unsigned long>& values)
{
  std::string text;
  for (unsigned long value : values) {
    text += std::to_string(value);
    text += ',';
  }
  return text;
}
