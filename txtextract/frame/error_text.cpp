/*
 * Copies an error text into a caller's buffer, cutting it to leave room for the terminator.
 */
#include "txtextract/frame/error_text.h"

#include <cstring>

void txt_copy_error_text(std::string_view text, char* buffer, int size)
{
  if (buffer == nullptr || size < 1) return;
  const size_t length = text.size() < static_cast<size_t>(size) ? text.size() : static_cast<size_t>(size) - 1;
  std::memcpy(buffer, text.data(), length);
  buffer[length] = '\0';
}
