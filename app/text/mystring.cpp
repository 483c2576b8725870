/*
 * Builds printf-style text in a heap buffer, measuring the result with a small first try and
 * enlarging the buffer until it fits.
 */
#include "app/text/mystring.h"

#include <cstdarg>
#include <cstdio>
#include <memory>

namespace {

constexpr size_t kFirstBuffer = 3;

}  // namespace

const char* cMystringAllocError::what() const noexcept
{
  return "Cannot alocate buffer in mystring mystring::format(const char* format, ...)";
}

mystring mystring::format(const char* format, ...)
{
  for (size_t size = kFirstBuffer;; size *= 2) {
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]);
    if (!buffer) throw cMystringAllocError();
    // Restarted in each round, since vsnprintf uses the list up.
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(buffer.get(), size, format, args);
    va_end(args);
    if (length < 0) throw cMystringAllocError();
    // The length leaves out the terminator, hence the strict comparison. For 20 characters the
    // size goes from 3 to 12 below and to 24 in the loop header, which fits.
    if (static_cast<size_t>(length) < size) return mystring(buffer.get(), static_cast<size_t>(length));
    while (size <= static_cast<size_t>(length) / 2) size *= 2;
  }
}
