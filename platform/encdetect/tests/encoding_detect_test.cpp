#include "platform/encdetect/encoding_detect.h"

#include "testsupport/iconv_recode.h"

#include <gtest/gtest.h>

#include <string>

namespace {

eTextEncoding detect(const std::string& bytes)
{
  return cu_detect_encoding(bytes.data(), bytes.size());
}

const std::string kLittleEndianSignature = "\xFF\xFE";
const std::string kBigEndianSignature = "\xFE\xFF";

}  // namespace

TEST(DetectEncoding, RecognisesEachEncodingOfRussianSamples)
{
  struct Encoding {
    const char* iconvName;
    std::string signature;
    eTextEncoding expected;
  };
  const Encoding encodings[] = {
      {"CP1251", "", eWin1251},
      {"KOI8-R", "", eKoi8r},
      {"MAC-CYRILLIC", "", eMacOsRus},
      {"ISO-8859-5", "", eIso5},
      {"CP866", "", eCp866},
      {"UTF-8", "", eUtf8},
      {"UTF-16BE", "", eUtf16Be},
      {"UTF-16BE", kBigEndianSignature, eUtf16Be},
      {"UTF-16LE", "", eUtf16Le},
      {"UTF-16LE", kLittleEndianSignature, eUtf16Le},
  };
  const char* samples[] = {
      "Привет",
      "Жёлтый дом",
      "Глава первая. Жили-были дед да баба, и была у них курочка Ряба.",
      "Съешь же ещё этих мягких французских булок, да выпей чаю.",
  };
  for (const char* sample : samples) {
    for (const Encoding& encoding : encodings) {
      SCOPED_TRACE(testing::Message() << encoding.iconvName << (encoding.signature.empty() ? "" : " with signature")
                                      << ": " << sample);
      EXPECT_EQ(detect(encoding.signature + iconvRecode("UTF-8", encoding.iconvName, sample)),
                encoding.expected);
    }
  }
}

TEST(DetectEncoding, SignatureDecidesForLatinUtf16)
{
  const std::string latin = "Chapter one";
  EXPECT_EQ(detect(kLittleEndianSignature + iconvRecode("UTF-8", "UTF-16LE", latin)), eUtf16Le);
  EXPECT_EQ(detect(kBigEndianSignature + iconvRecode("UTF-8", "UTF-16BE", latin)), eUtf16Be);
}

TEST(DetectEncoding, TiesGoToTheEarlierCodePage)
{
  struct Case {
    std::string bytes;
    eTextEncoding expected;
  };
  const Case cases[] = {
      {"Plain ASCII text, no Cyrillic at all.", eWin1251},
      {std::string(10, '\0'), eWin1251},
      {"\xE4", eWin1251},   // д in Windows-1251 and Mac Cyrillic, Д in KOI8-R
      {"\xD6", eKoi8r},     // ж in KOI8-R and ISO 8859-5, Ц in Windows-1251
      {"\x80", eMacOsRus},  // А in Mac Cyrillic and CP866
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes, first " << int(uint8_t(c.bytes[0])));
    EXPECT_EQ(detect(c.bytes), c.expected);
  }
}

TEST(DetectEncoding, NulBytesInAMeasuredTextAddNothing)
{
  const std::string koi8 = iconvRecode("UTF-8", "KOI8-R", "Жили-были дед да баба");
  // Starting with a NUL: a scan that stopped there would see no letter at all.
  std::string withNuls(1, '\0');
  for (char c : koi8) {
    withNuls += c;
    withNuls += '\0';
  }
  EXPECT_EQ(detect(withNuls), eKoi8r);
}

TEST(DetectEncoding, LengthZeroStopsAtTheTerminator)
{
  // One UTF-8 letter alone is not enough to call the text UTF-8; the letters behind the NUL
  // count only when the length says so.
  const std::string text = std::string("Я") + '\0' + "Привет";
  EXPECT_NE(cu_detect_encoding(text.c_str(), 0), eUtf8);
  EXPECT_EQ(cu_detect_encoding(text.data(), text.size()), eUtf8);
}

TEST(DetectEncoding, JudgesOnlyTheFirst2000Bytes)
{
  const std::string russian = "Жили-были дед да баба";
  EXPECT_EQ(detect(std::string(2000, 'a') + russian + std::string(1000, 'a')), eWin1251);
  // Four letters before the limit are enough.
  EXPECT_EQ(detect(std::string(1992, 'a') + russian + std::string(1000, 'a')), eUtf8);
}

TEST(CyrillicCodepageGuess, RanksTheCodePagesOverEveryByteGiven)
{
  // A web page's head can fill the first 2000 bytes without a letter of its text.
  const std::string head(3000, '<');
  const char* const pages[] = {"CP1251", "KOI8-R", "MAC-CYRILLIC", "ISO-8859-5", "CP866"};
  for (int page = 0; page < 5; ++page) {
    SCOPED_TRACE(pages[page]);
    const std::string bytes = head + iconvRecode("UTF-8", pages[page], "Глава первая. Жили-были дед да баба.");
    EXPECT_EQ(cyrillic_codepage_guess(bytes.data(), bytes.size()), static_cast<eTextEncoding>(eWin1251 + page));
  }
  EXPECT_EQ(cyrillic_codepage_guess("", 0), eWin1251);
}

TEST(Utf8CyrillicScore, CountsLettersAndPenalisesBrokenSequences)
{
  struct Case {
    std::string bytes;
    int score;
  };
  const Case cases[] = {
      {"", 0},
      {"plain", 0},
      {"Я", 1},
      {"Яя", 2},
      {"Ёё", 0},             // outside А..я
      {"Жили-были", 8},
      {"\x90", -1},          // continuation without a lead
      {"\xFE", -1},
      {"\xD0\xD0\x90", -2},  // an interrupted pair, then a stray continuation
      {"\xE0\xD0\x90\x90", -2},
      {"\xC3\xA9", 0},       // a Latin letter in UTF-8
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    EXPECT_EQ(utf8_cyrillic_score(c.bytes.data(), c.bytes.size()), c.score);
  }
}

TEST(Utf16CyrillicGuess, WeighsCyrillicUnitsAgainstZeroBytes)
{
  struct Case {
    std::string bytes;
    int guess;
  };
  const Case cases[] = {
      {"", 0},
      {"\x04", 0},
      {iconvRecode("UTF-8", "UTF-16LE", "Я"), eUtf16Le},
      {iconvRecode("UTF-8", "UTF-16BE", "Я"), eUtf16Be},
      {iconvRecode("UTF-8", "UTF-16LE", "Chapter"), 0},
      {kLittleEndianSignature + iconvRecode("UTF-8", "UTF-16LE", "Chapter"), 0},
      {kLittleEndianSignature + iconvRecode("UTF-8", "UTF-16LE", "Глава"), eUtf16Le},
      {kBigEndianSignature + iconvRecode("UTF-8", "UTF-16BE", "Глава 1"), eUtf16Be},
      // Counting stops at a zero unit.
      {std::string(2, '\0') + iconvRecode("UTF-8", "UTF-16LE", "Глава"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
    EXPECT_EQ(utf16_cyrillic_guess(c.bytes.data(), c.bytes.size()), c.guess);
  }
}
