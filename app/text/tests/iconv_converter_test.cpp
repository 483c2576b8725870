/*
 * Exercises IconvConverter and the named helpers for fixed pairs of encodings. The flag in the
 * constructor decides whether bad input is skipped or raises a runtime error, and the last
 * argument sets the size of the output buffer. errorOf turns such an error into its message, so a
 * refusal can be compared like any other result. The helpers skip, so they lose characters instead
 * of failing.
 */
#include "app/text/IconvConverter.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace {

using namespace std::string_literals;

// The message of the runtime error that `action` raises; empty when it raises none.
std::string errorOf(const std::function<void()>& action)
{
  // Only runtime errors are caught; an exception of another kind passes through and fails the
  // test.
  try {
    action();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return {};
}

struct NamedCase {
  const char* name;
  std::string (*convert)(const std::string&);
  std::string input;
  std::string expected;
};

TEST(IconvConverter, NamedConversionsSkipWhatTheTargetCannotHold)
{
  const NamedCase cases[] = {
      {"UTF-8 to 1251", iconv_utf8_to_cp1251, "\xD0\x9F\xD1\x80\xD0\xB8 \xE2\x98\xBA\xF0\x9F\x98\x80!", "\xCF\xF0\xE8 !"},
      {"broken UTF-8 to 1251", iconv_utf8_to_cp1251, "a\xFF\xD0" "b\xAB" "c", "abc"},
      {"UTF-8 cut at the end", iconv_utf8_to_cp1251, "ab\xD0", "ab"},
      {"1251 to UTF-8", iconv_cp1251_to_utf8, "\xCF\x98!", "\xD0\x9F!"},
      {"UTF-8 to 866", iconv_utf8_to_cp866, "\xD0\x81\xE2\x82\xAC\xE2\x96\x91", "\xF0\xB0"},
      {"1251 to 866", iconv_cp1251_to_cp866, "\xCF\xF0\xE8\xA8\x88", "\x8F\xE0\xA8\xF0"},
      {"866 to 1251", iconv_cp866_to_cp1251, "\x8F\xE0\xA8\xF0\xB0", "\xCF\xF0\xE8\xA8"},
      {"empty", iconv_utf8_to_cp1251, "", ""},
  };
  for (const NamedCase& c : cases) {
    EXPECT_EQ(c.convert(c.input), c.expected) << c.name;
  }
}

TEST(IconvConverter, WideTextIsTakenAsUtf16)
{
  // The literal is split because 'a' is a hex digit and would otherwise extend the escape.
  EXPECT_EQ(iconv_wide_to_utf8(L"\x0416" L"a"), "\xD0\x96" "a");
  EXPECT_EQ(iconv_wide_to_utf8(L"\xD83D\xDE00"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(iconv_wide_to_utf8(L"a\xD800" L"b"), "ab");
  EXPECT_EQ(iconv_wide_to_utf8(L""), "");
}

TEST(IconvConverter, RefusesBadSettings)
{
  EXPECT_EQ(errorOf([] { IconvConverter("UTF-8", "cp1251", true, 0); }), "buffer size must be greater than zero");
  // The constructor takes the target first, while the message names the source first.
  EXPECT_EQ(errorOf([] { IconvConverter("UTF-8", "NO-SUCH-CODE", true, 16); }),
            "not supported from NO-SUCH-CODE to UTF-8");
  EXPECT_EQ(errorOf([] { IconvConverter("NO-SUCH-CODE//IGNORE", "UTF-8", true, 16); }),
            "not supported from UTF-8 to NO-SUCH-CODE//IGNORE");
}

TEST(IconvConverter, InvalidInputRaisesUnlessSkipped)
{
  for (const std::string target : {"cp1251", "cp1251//IGNORE"}) {
    IconvConverter strict(target, "UTF-8", false, 64);
    std::string out;
    // The suffix does not replace the flag: with skipping off, both spellings of the target must
    // raise.
    EXPECT_EQ(errorOf([&] { strict.convert("a\xFF" "b", out); }), "invalid multibyte chars") << target;
  }
  IconvConverter strict("cp1251", "UTF-8", false, 64);
  std::string out;
  // iconv tells an incomplete sequence at the end from an invalid one, but the converter raises
  // the same message for both.
  EXPECT_EQ(errorOf([&] { strict.convert("ab\xD0", out); }), "invalid multibyte chars");
}

TEST(IconvConverter, SkippingStepsOverOneByteAtATime)
{
  // Without "//IGNORE" every byte of an unmappable or broken sequence is stepped over.
  IconvConverter skipping("cp1251", "UTF-8", true, 1024);
  std::string out = "kept:";
  skipping.convert("a\xFF" "b\xF0\x9F\x98\x80" "c\xD0", out);
  // The text from before the call is still there, since convert appends. The emoji takes four
  // steps: its first byte is passed over, then each continuation byte is invalid by itself.
  EXPECT_EQ(out, "kept:abc");

  // With "//IGNORE" the C library reports the skipped bytes only after the input is used up.
  IconvConverter ignoring("cp1251//IGNORE", "UTF-8", true, 4);
  out.clear();
  // Eight letters through a buffer of 4 bytes take more than one round, so skipping and refilling
  // have to work together.
  ignoring.convert("\xFF" "abcdefgh\xFF", out);
  EXPECT_EQ(out, "abcdefgh");
}

TEST(IconvConverter, SmallBuffersConvertInRounds)
{
  // One byte cannot hold the two that a Cyrillic letter needs in UTF-8, so the converter has to
  // get past a round that has no room for a whole character.
  IconvConverter tiny("UTF-8", "cp1251", false, 1);
  std::string out;
  tiny.convert("\xC6x\xC6", out);
  EXPECT_EQ(out, "\xD0\x96x\xD0\x96");

  const std::string longText(5000, '\xC6');
  std::string expected;
  for (int i = 0; i < 5000; ++i) expected += "\xD0\x96";
  EXPECT_EQ(iconv_cp1251_to_utf8(longText), expected);
}

}  // namespace
