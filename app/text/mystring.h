// The program's string type: a standard string with printf-style construction.
#pragma once

#include <new>
#include <string>
#include <utility>

class mystring : public std::string {
public:
  // Built and converted like a standard string.
  using std::string::string;
  mystring() = default;
  mystring(const std::string& text) : std::string(text) {}
  mystring(std::string&& text) : std::string(std::move(text)) {}

  // The formatted text; raises cMystringAllocError when the buffer cannot be had.
  static mystring format(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

// The allocation failure of mystring::format, carrying its message.
class cMystringAllocError : public std::bad_alloc {
public:
  // "Cannot alocate buffer in mystring mystring::format(const char* format, ...)".
  const char* what() const noexcept override;
};
