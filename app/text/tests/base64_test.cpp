/*
 * Checks Base64 encoding and decoding in the standard and the URL alphabet. Tables of cases run
 * through the string and buffer functions alike, so that these must agree, and further tests cover
 * short buffers and a round trip of all byte values. Buffer decoding is expected to return the
 * byte count, -1 for malformed text or -3 for too little room.
 */
#include "app/text/base64.h"

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// One input with its padded standard form and its unpadded URL form.
struct VectorCase {
  std::string bytes;
  std::string standard;
  std::string url;
};

TEST(Base64, EncodesTheRfc4648VectorsInBothAlphabets)
{
  // The bytes FB FF tell the alphabets apart: their six-bit values 62, 63 and 60 give "+/8" or
  // "-_8". The row with a NUL inside needs the s suffix, or the string would end after "a".
  const VectorCase cases[] = {
      {"", "", ""},
      {"f", "Zg==", "Zg"},
      {"fo", "Zm8=", "Zm8"},
      {"foo", "Zm9v", "Zm9v"},
      {"foob", "Zm9vYg==", "Zm9vYg"},
      {"fooba", "Zm9vYmE=", "Zm9vYmE"},
      {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
      {"\xFB\xFF", "+/8=", "-_8"},
      {"a\0b"s, "YQBi", "YQBi"},
  };
  for (const VectorCase& c : cases) {
    EXPECT_EQ(base64_encode_str(c.bytes, false), c.standard);
    EXPECT_EQ(base64_encode_str(c.bytes, true), c.url);
    EXPECT_EQ(base64_encode_std(c.bytes.data(), c.bytes.size()), c.standard);
    EXPECT_EQ(base64url_encode(c.bytes.data(), c.bytes.size()), c.url);
    // A null buffer asks only for the length of the encoded text.
    EXPECT_EQ(base64_encode_buf(c.bytes.data(), c.bytes.size(), nullptr, false), c.standard.size());
    EXPECT_EQ(base64_decode_str(c.standard, false), c.bytes) << c.standard;
    EXPECT_EQ(base64_decode_str(c.url, true), c.bytes) << c.url;
  }
}

// `result` is what the buffer function returns; `bytes` is what the string function gives, empty
// after a failure.
struct DecodeCase {
  const char* name;
  std::string text;
  bool url;
  long result;
  std::string bytes;
};

TEST(Base64, DecodingFollowsTheGroupRules)
{
  // An incomplete group fails in the standard alphabet but yields its whole bytes in the URL one:
  // "YWI" carries 18 bits, enough for "ab". A foreign character where a group would start just
  // ends the text.
  const DecodeCase cases[] = {
      {"padded one byte", "YQ==", false, 1, "a"},
      {"unpadded one byte, standard", "YQ", false, -1, ""},
      {"unpadded one byte, URL", "YQ", true, 1, "a"},
      {"two bytes, URL", "YWI", true, 2, "ab"},
      {"missing fourth, standard", "YWI", false, -1, ""},
      {"single character", "Y", false, -1, ""},
      {"padding as second character", "Y===", false, -1, ""},
      {"foreign second character", "Y*", false, -1, ""},
      {"foreign fourth, standard", "YWJ*", false, -1, ""},
      {"foreign fourth, URL", "YWJ*", true, 2, "ab"},
      {"foreign character after a group", "YWJj*YWJj", false, 3, "abc"},
      {"padding first ends the text", "=YWJj", false, 0, ""},
      {"rest after padding is not read", "YQ=*", false, 1, "a"},
      {"line breaks skipped, standard", "YW\r\nJj\nYWJj", false, 6, "abcabc"},
      {"line break ends the text, URL", "YWJj\nYWJj", true, 3, "abc"},
      {"line break inside a group, URL", "YW\nJj", true, 1, "a"},
      {"padding ends the text, URL", "YWJj=YWJj", true, 3, "abc"},
  };
  for (const DecodeCase& c : cases) {
    unsigned char out[16] = {};
    EXPECT_EQ(base64_decode_buf(c.text, out, sizeof out, c.url), c.result) << c.name;
    // A null buffer with no capacity must give the same result and not -3.
    EXPECT_EQ(base64_decode_buf(c.text, nullptr, 0, c.url), c.result) << c.name;
    // A negative result must not reach the string constructor, where it would turn into a huge
    // length.
    if (c.result > 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.result), c.bytes) << c.name;
    }
    EXPECT_EQ(base64_decode_str(c.text, c.url), c.bytes) << c.name;
  }
}

TEST(Base64, ShortBufferGivesMinusThree)
{
  unsigned char out[3] = {};
  EXPECT_EQ(base64_decode_buf("YQ==", out, 0, false), -3);
  // Four bytes for three places; the case of "YWJj" below fills the buffer exactly and succeeds.
  EXPECT_EQ(base64_decode_buf("YWJjYQ==", out, 3, false), -3);
  EXPECT_EQ(base64_decode_buf("YWJjZGVm", out, 3, false), -3);
  EXPECT_EQ(base64_decode_buf("YWJj", out, 3, false), 3);
  EXPECT_EQ(base64_decode_buf("", out, 0, false), 0);
}

TEST(Base64, EveryByteValueSurvivesTheRoundTrip)
{
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  for (const bool url : {false, true}) {
    for (size_t length = 0; length <= 4; ++length) {
      // Lengths 256 down to 252 cover every remainder by 3, and so each form of the last group.
      const std::string bytes = all.substr(0, all.size() - length);
      EXPECT_EQ(base64_decode_str(base64_encode_str(bytes, url), url), bytes) << url << length;
    }
  }
}

}  // namespace
