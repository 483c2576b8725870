// The text side of the sentence database: cleaning damaged UTF-8 before it is stored, and
// the conversions between UTF-8, UTF-16 and Windows-1251.
#include "documents/sentencedb/cSentenceDb.h"

#include "app/text/cp1251_convert.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

// Runs conversions over tables of small inputs and over random byte strings, and compares the
// answers with fixed expectations or with each other. The table tests fix the exact output for
// edge cases, while the random test uses toUtf16 as a strict judge of what sanitizeUtf8 and
// measureUtf8 answer. Cleaning and measuring are called without an object; the other conversions
// go through a cSentenceDb that has no file open. Lengths are counted in UTF-16 units, so a
// character of four UTF-8 bytes counts as two.
const std::string kFffd = "\xEF\xBF\xBD";

// Replacement goes byte by byte, not once per broken sequence: "Я" followed by E2 82 gives "Я" and
// two replacement characters, so three units.
TEST(SentenceDbText, SanitizeKeepsWellFormedUtf8AndReplacesEachBadByte) {
  const struct {
    const char* why;
    std::string in;
    std::string out;
    // The length of `out`, not of `in`: each replacement character counts one unit, though it
    // takes three bytes.
    int32_t units;
  } cases[] = {
      {"empty", "", "", 0},
      {"ASCII", "abc", "abc", 3},
      {"NUL is a character", std::string("a\0b", 3), std::string("a\0b", 3), 3},
      {"Cyrillic", "Привет", "Привет", 6},
      {"two-byte lead C2", "\xC2\xA0", "\xC2\xA0", 1},
      {"U+FFFF", "\xEF\xBF\xBF", "\xEF\xBF\xBF", 1},
      {"last code point before the surrogates", "\xED\x9F\xBF", "\xED\x9F\xBF", 1},
      {"four bytes take a surrogate pair", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", 2},
      {"U+10FFFF", "\xF4\x8F\xBF\xBF", "\xF4\x8F\xBF\xBF", 2},
      {"a lone continuation byte", "\x80", kFffd, 1},
      {"continuation bytes between letters", "a\x80\xBF" "b", "a" + kFffd + kFffd + "b", 4},
      {"overlong two-byte form", "\xC0\x80", kFffd + kFffd, 2},
      {"C1 lead", "\xC1\xBF", kFffd + kFffd, 2},
      {"overlong three-byte form", "\xE0\x9F\x80", kFffd + kFffd + kFffd, 3},
      {"a surrogate half", "\xED\xA0\x80", kFffd + kFffd + kFffd, 3},
      {"overlong four-byte form", "\xF0\x8F\xBF\xBF", kFffd + kFffd + kFffd + kFffd, 4},
      {"above U+10FFFF", "\xF4\x90\x80\x80", kFffd + kFffd + kFffd + kFffd, 4},
      {"leads F5 to FF", "\xF5\xFF", kFffd + kFffd, 2},
      {"a sequence cut by the end", "Я\xE2\x82", "Я" + kFffd + kFffd, 3},
      {"a sequence cut by a letter", "\xE2\x82z\xD0", kFffd + kFffd + "z" + kFffd, 4},
      {"a Windows-1251 word", "\xCF\xF0\xE8\xE2\xE5\xF2", kFffd + kFffd + kFffd + kFffd + kFffd + kFffd, 6},
  };
  for (const auto& c : cases) {
    // No case expects -1, so a call that leaves the count unset fails the comparison below.
    int32_t units = -1;
    EXPECT_EQ(cSentenceDb::sanitizeUtf8(c.in, units), c.out) << c.why;
    EXPECT_EQ(units, c.units) << c.why;
    // Measuring accepts exactly what cleaning leaves as it is, with the same length.
    int32_t measured = -1;
    EXPECT_EQ(cSentenceDb::measureUtf8(c.in, measured), c.in == c.out) << c.why;
    // For refused text only the false answer is checked; the measured value is left open.
    if (c.in == c.out) {
      EXPECT_EQ(measured, c.units) << c.why;
    }
  }
}

// The cleaned text of any bytes is what the C library's strict decoder accepts, its length is
// the decoded length, and text the decoder accepts as it stands comes through unchanged (and
// is what measuring accepts).
TEST(SentenceDbText, SanitizeAgreesWithTheStrictDecoderOnRandomBytes) {
  cSentenceDb db;
  std::mt19937 random(20261214);
  // These bytes sit at the edges of the UTF-8 rules: leads on both sides of the valid ranges, and
  // continuation bytes around 90 and A0, where the limits after E0, ED, F0 and F4 fall. Evenly
  // drawn bytes would seldom form such sequences.
  const unsigned char interesting[] = {0x00, 0x41, 0x20, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                                       0xBF, 0xC0, 0xC1, 0xC2, 0xD0, 0xDF, 0xE0, 0xE2, 0xED,
                                       0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::uniform_int_distribution<size_t> pick(0, sizeof interesting - 1);
  std::uniform_int_distribution<size_t> length(1, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    // The length is drawn once, when the loop starts, and is at least 1. No round has empty input,
    // so an empty answer from toUtf16 can only mean refusal.
    for (size_t i = length(random); i > 0; --i)
      bytes.push_back(static_cast<char>(interesting[pick(random)]));
    int32_t units = -1;
    const std::string clean = cSentenceDb::sanitizeUtf8(bytes, units);
    const std::wstring decoded = db.toUtf16(clean);
    // This also proves that the cleaned text is accepted: a refusal would give size 0, while
    // non-empty input has at least one unit.
    ASSERT_EQ(static_cast<int32_t>(decoded.size()), units) << testing::PrintToString(bytes);
    if (!db.toUtf16(bytes).empty()) {
      ASSERT_EQ(clean, bytes) << testing::PrintToString(bytes);
    }
    int32_t measured = -1;
    ASSERT_EQ(cSentenceDb::measureUtf8(bytes, measured), clean == bytes) << testing::PrintToString(bytes);
    if (clean == bytes) {
      ASSERT_EQ(measured, units) << testing::PrintToString(bytes);
    }
  }
}

TEST(SentenceDbText, Utf8AndUtf16ConvertBothWays) {
  const struct {
    std::string utf8;
    // One element holds one UTF-16 unit even where wchar_t is wider. U+1F600 less 0x10000 is
    // 0xF600, whose upper ten bits give D83D and lower ten DE00.
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"Привет, мир!", L"Привет, мир!"},
      {"\xF0\x9F\x98\x80", std::wstring{wchar_t(0xD83D), wchar_t(0xDE00)}},
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  cSentenceDb db;
  for (const auto& c : cases) {
    EXPECT_EQ(db.toUtf16(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(db.toUtf8(c.utf16), c.utf8) << c.utf8;
  }
}

// The two directions report refusal differently: toUtf8 returns the error sentence in place of the
// text, with the path added when one is given, while toUtf16 returns an empty string, the same as
// for empty input.
TEST(SentenceDbText, RejectedTextGivesTheEncodingSentence) {
  cSentenceDb db;
  const std::wstring loneSurrogate{L'А', wchar_t(0xD800), L'Б'};
  EXPECT_EQ(db.toUtf8(loneSurrogate), "Неверная кодировка.");
  EXPECT_EQ(db.toUtf8(loneSurrogate, L"/Internal Card/Книги/текст.txt"),
            "Неверная кодировка. Файл /Internal Card/Книги/текст.txt");
  // One past the last code point, U+10FFFF; the value needs a wchar_t wider than 16 bits.
  EXPECT_EQ(db.toUtf8(std::wstring{wchar_t(0x110000)}), "Неверная кодировка.");
  // The last input starts with good letters, yet nothing of "ok" is returned: one bad byte refuses
  // the whole text.
  for (const std::string bad : {"\x80", "\xC3", "\xED\xA0\x80", "ok\xFF"})
    EXPECT_TRUE(db.toUtf16(bad).empty()) << testing::PrintToString(bad);
}

// Characters outside Windows-1251 are spelled out, reduced to a base letter or dropped. Spelled
// names are kept apart by single blanks, so three asterisks give three separate words, but no
// blank goes before a hyphen, as in "бета-каротин".
TEST(SentenceDbText, Cp1251KeepsWhatCanBeSaidOfASentence) {
  const std::wstring surrogates{wchar_t(0xD83D), wchar_t(0xDE00)};  // an emoji in UTF-16
  const struct {
    const char* why;
    std::wstring in;
    std::string out;  // UTF-8 of the expected Windows-1251 text; empty when nothing is sayable
  } cases[] = {
      {"Russian only", L"Привет", "Привет"},
      {"the upper half", L"Ёж № €", "Ёж № €"},
      {"an empty sentence", L"", ""},
      {"stress marks over Russian vowels", L"Моло\u0301ко стои\u0301т на столе\u0301.", "Молоко стоит на столе."},
      {"a name with a combining accent", L"Рене\u0301 Декарт и Jose\u0301 Marti\u0300.", "Рене Декарт и Jose Marti."},
      {"a mathematical asterisk in a title", L"Глава 3 \u2217 Итоги", "Глава 3 звездочка Итоги"},
      {"a line of asterisks", L"\u2217\u2217\u2217", "звездочка звездочка звездочка"},
      {"a Greek word", L"Слово \u03BB\u03CC\u03B3\u03BF\u03C2 значит «слово».",
       "Слово ламбда омикрон гамма омикрон сигма значит «слово»."},
      {"a Greek letter stuck to a word", L"\u03B2-каротин", "бета-каротин"},
      {"Polish letters", L"\u0141\u00F3d\u017A le\u017Cy nad rzek\u0105.", "Lodz lezy nad rzeka."},
      {"a Cyrillic letter with a grave", L"свѐкла", "свекла"},
      {"a thin space in a number", L"10\u2009000 рублей", "10 000 рублей"},
      {"a zero-width space inside a word", L"сло\u200Bво", "слово"},
      {"a character without a name", L"Мир 日", "Мир "},
      {"an emoji between words", L"Да" + surrogates + L" нет", "Да нет"},
      {"only characters without a name", L"日本 " + surrogates, ""},
      {"only marks and signs without a name", L"\u0301\u2603 \u2603!", ""},
  };
  cSentenceDb db;
  for (const auto& c : cases) {
    // The old content must be gone even when the conversion answers false.
    std::string out = "left from before";
    // Empty input succeeds with empty output. Input that leaves just blanks or punctuation fails,
    // and its output is emptied too: the last case loses even its "!".
    EXPECT_EQ(db.toCp1251(c.in, out), !c.out.empty() || c.in.empty()) << c.why;
    // Converted back to UTF-8 so that the expectations can be written as readable text.
    EXPECT_EQ(cp1251_to_utf8_str(out), c.out) << c.why;
  }
}

}  // namespace
