/*
 * Checks each byte of an 8-byte buffer after a copy, both the text and what must stay untouched.
 */
#include "txtextract/frame/error_text.h"

#include <gtest/gtest.h>

#include <string>

TEST(TxtExtractErrorText, IsCutToTheBufferLessOneAndTerminated)
{
  struct Case {
    int size;
    std::string expected;  // the buffer's bytes after the call, '#' where it was left alone
  };
  // Six letters and the terminator need 7 bytes: size 6 loses the f, size 8 leaves its last byte
  // alone.
  const Case cases[] = {
      {0, "########"},
      {-3, "########"},
      {1, std::string(1, '\0') + "#######"},
      {4, std::string("abc") + '\0' + "####"},
      {6, std::string("abcde") + '\0' + "##"},
      {7, std::string("abcdef") + '\0' + "#"},
      {8, std::string("abcdef") + '\0' + "#"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    char buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), '#');
    txt_copy_error_text("abcdef", buffer, c.size);
    EXPECT_EQ(std::string(buffer, sizeof buffer), c.expected);
  }
}
