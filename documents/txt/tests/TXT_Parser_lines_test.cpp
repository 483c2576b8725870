// Reading a plain-text file line by line: line ends, byte 0, the code-page tables, byte-order
// marks, UTF-16 lines and damaged UTF-8, also where a line end falls on a buffer refill.
#include "platform/encdetect/encoding_detect.h"
#include "documents/txt/TXT_Parser.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/txt/tests/txt_fixture.h"
#include "documents/txt/txt_line_decode.h"

#include <gtest/gtest.h>

#include <cctype>

namespace {

// One row of the table: the bytes of a file, the lines expected from it and the final byte
// counter. The counter leaves out line ends and byte 0 for single-byte and UTF-8 files, but
// includes both units of a UTF-16 line end, so "a\r\nb" counts 2 in Windows-1251 and 8 in UTF-16.
struct LineCase {
  const char* name;
  int32_t encoding;
  std::string bytes;
  std::vector<std::wstring> lines;
  int64_t bytesCounted;
};

// UTF-16 little-endian bytes of ASCII text.
std::string le(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string{c, '\0'};
  return bytes;
}

// The zero byte goes first here. The braces build a string of exactly two characters, so the zero
// is kept as data instead of ending the text.
std::string be(const std::string& ascii) {
  std::string bytes;
  for (const char c : ascii) bytes += std::string{'\0', c};
  return bytes;
}

// One byte short of the 8192-byte buffer, so the line end's first byte is the last one buffered
// and the byte after it needs a refill.
const std::string kBigLine(8191, 'x');
const std::wstring kBigLineWide(8191, L'x');

// Cases with embedded zeros pass an explicit length, since a plain literal would be cut at the
// first zero. In the UTF-16 refill case, 4094 letters and two CRs fill the buffer exactly; both
// LFs arrive after the refill and the last one is stepped back, giving 8194 bytes for the first
// line and 4 for the second.
const LineCase kLineCases[] = {
    {"each pair of CR and LF is one line end", eWin1251, "a\r\nb\n\rc\r\rd\n\ne\n", {L"a", L"b", L"c", L"d", L"e"}, 5},
    {"a third LF leaves an empty line", eWin1251, "a\n\n\nb", {L"a", L"", L"b"}, 2},
    {"CR LF CR LF leaves an empty line", eWin1251, "a\r\n\r\nb", {L"a", L"", L"b"}, 2},
    {"CR LF three times leaves two", eWin1251, "a\r\n\r\n\r\nb", {L"a", L"", L"", L"b"}, 2},
    {"byte 0 ends a line and reading goes on", eWin1251, std::string("ab\0cd\n", 6), {L"ab", L"cd"}, 4},
    {"byte 0 at a line start ends the text", eWin1251, std::string("ab\n\0cd\n", 7), {L"ab"}, 2},
    {"byte 0 after CR ends the text", eWin1251, std::string("ab\r\0cd", 6), {L"ab"}, 2},
    {"Windows-1251 0x98 is a blank", eWin1251, "\xc0\x98\xff\xb8", {L"А яё"}, 4},
    {"an unknown encoding reads as Windows-1251", eRusUnknown, "\xc0\x98\xff", {L"А я"}, 3},
    {"CP866 0xFF is a blank", eCp866, "\x80\xff\xa0\xf1", {L"А аё"}, 4},
    {"KOI8-R", eKoi8r, "\xe1\xc1\xa3", {L"Ааё"}, 3},
    {"Mac OS Cyrillic has the euro at 0xFF", eMacOsRus, "\x80\xe0\xde\xff", {L"Ааё€"}, 4},
    {"ISO 8859-5", eIso5, "\xb0\xd0\xf1", {L"Ааё"}, 3},
    {"UTF-8 mark before text on the first line is dropped, later kept", eUtf8,
     "\xEF\xBB\xBF\xd0\x9c\xd0\xb8\xd1\x80\n\xEF\xBB\xBFok", {L"Мир", L"\uFEFFok"}, 14},
    {"UTF-8 mark alone is the first line's one character", eUtf8, "\xEF\xBB\xBF\nx", {L"\uFEFF", L"x"}, 4},
    {"damaged UTF-8 costs one character per bad byte", eUtf8, "a\x80" "b\xd0" "c\xF0\x9F\x98\x80\xFF",
     {L"a\uFFFDb\uFFFDc\u25A1\uFFFD"}, 10},
    {"UTF-16LE CR LF keeps the CR", eUtf16Le, "\xFF\xFE" + le("a\r\nb\r\n\r\nc"), {L"a\r", L"b\r", L"\r", L"c"}, 20},
    {"UTF-16LE LF-only is one line", eUtf16Le, le("a\nb\n"), {L"a\nb\n"}, 8},
    {"UTF-16BE CR LF with its mark", eUtf16Be, "\xFE\xFF" + be("a\r\nb"), {L"a\r", L"b"}, 10},
    {"UTF-16 LF CR ends a line too", eUtf16Le, le("a\n\rb"), {L"a\n", L"b"}, 8},
    {"UTF-16 CR CR LF LF gives its last LF to the next line", eUtf16Le, le("a\r\r\n\nb"), {L"a\r\r\n", L"\nb"}, 12},
    {"UTF-16 lone last byte is counted and dropped", eUtf16Le, le("ab") + "c", {L"ab"}, 5},
    {"UTF-16 mark alone stays", eUtf16Le, "\xFF\xFE", {L"\uFEFF"}, 2},
    {"UTF-16 surrogate pair stays two units", eUtf16Le, std::string("\x3D\xD8\x00\xDE", 4), {L"\xD83D\xDE00"}, 4},
    {"empty file", eWin1251, "", {}, 0},
    {"line end on a refill", eWin1251, kBigLine + "\r\ny", {kBigLineWide, L"y"}, 8192},
    {"step back over a refill", eWin1251, kBigLine + "\ny", {kBigLineWide, L"y"}, 8192},
    {"line longer than the buffer", eWin1251, std::string(20000, 'z') + "\n", {std::wstring(20000, L'z')}, 20000},
    {"UTF-16 step back over a refill", eUtf16Le, le(std::string(4094, 'x') + "\r\r\n\nb"),
     {std::wstring(4094, L'x') + L"\r\r\n", L"\nb"}, 8198},
};

class TxtLines : public cTxtFixture, public ::testing::WithParamInterface<LineCase> {};

TEST_P(TxtLines, ReadAsTheirEncodingSays) {
  const LineCase& c = GetParam();
  TXT_Parser parser(nullptr, nullptr);
  // The base class's open is named explicitly so that no database is created; readLine needs only
  // the source.
  ASSERT_TRUE(parser.cBufferedFileReader::open(writeSource(c.bytes)));
  std::vector<std::wstring> lines;
  int64_t counted = 0;
  // The bound turns a reader that never reports the end into a failed status check instead of an
  // endless loop.
  for (int guard = 0; guard < 100; ++guard) {
    // The list is empty only before the first line is stored, so it doubles as the first-line flag
    // that governs dropping the byte-order mark.
    std::wstring line = parser.readLine(c.encoding, lines.empty(), counted);
    // The end shows only on a call that finds no more text, so a last line without a line end is
    // collected before this is reached.
    if (parser.readStatus() != 0) {
      EXPECT_TRUE(line.empty());
      break;
    }
    lines.push_back(std::move(line));
  }
  // This also fails if the guard ran out, when the status would still be 0.
  EXPECT_EQ(parser.readStatus(), cBufferedFileReader::kEndMarker);
  EXPECT_EQ(lines, c.lines);
  EXPECT_EQ(counted, c.bytesCounted);
}

// The conversion takes single-byte lines straight to UTF-8; every byte of every table reads as
// its UTF-16 decoding converted the way the other encodings' lines are.
TEST(TxtLineDecode, SingleByteUtf8IsTheUtf16DecodingConverted) {
  // Byte 0 is left out because readLineBytes ends the line there and never hands it to a decoder.
  std::string bytes;
  for (int byte = 1; byte < 256; ++byte) bytes += static_cast<char>(byte);
  // No create call is made: the object serves only for its UTF-8 conversion.
  cSentenceDb db;
  for (const int32_t encoding : {eRusUnknown, eWin1251, eKoi8r, eMacOsRus, eIso5, eCp866}) {
    std::wstring wide;
    txt_decode_single_byte(encoding, bytes, wide);
    // The prefix proves that the decoder appends to its output, which is why takeLine clears the
    // text before decoding each line.
    std::string utf8 = "kept ";
    txt_decode_single_byte_utf8(encoding, bytes, utf8);
    EXPECT_EQ(utf8, "kept " + db.toUtf8(wide)) << encoding;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, TxtLines, ::testing::ValuesIn(kLineCases),
                         [](const ::testing::TestParamInfo<LineCase>& info) {
                           // Test names may hold only letters, digits and underscores, so the rest
                           // is dropped: "KOI8-R" becomes "KOI8R". Rows must still differ after
                           // that, because duplicate names are rejected.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
