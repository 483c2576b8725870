// Reading one line of a plain-text file: bytes up to a line end for the single-byte encodings
// and UTF-8, 16-bit units for UTF-16.
#include "documents/txt/TXT_Parser.h"

#include "platform/encdetect/encoding_detect.h"
#include "documents/sentencedb/cSentenceDb.h"
#include "documents/txt/txt_line_decode.h"

#include <algorithm>

namespace {

constexpr int32_t kCr = 0x0D;
constexpr int32_t kLf = 0x0A;
constexpr wchar_t kByteOrderMark = 0xFEFF;

bool isLineEnd(int32_t byte)
{
  return byte == kCr || byte == kLf;
}

// A signature in front of the first line's text is no character of the text; alone, it is
// the line's one character.
void dropLeadingMark(std::wstring& line, bool firstLine)
{
  if (firstLine && line.size() > 1 && line.front() == kByteOrderMark) line.erase(0, 1);
}

}  // namespace

std::wstring TXT_Parser::readLine(int32_t encoding, bool firstLine, int64_t& byteCounter)
{
  if (encoding == eUtf16Be || encoding == eUtf16Le) return readUtf16Line(encoding == eUtf16Be, firstLine, byteCounter);
  return readByteLine(encoding, firstLine, byteCounter);
}

void TXT_Parser::takeLine(int32_t encoding, bool firstLine, int64_t& byteCounter, const std::wstring& sourcePath,
                          sLine& line)
{
  if (encoding != eUtf8 && encoding != eUtf16Be && encoding != eUtf16Le) {
    readLineBytes(byteCounter);
    line.text.clear();
    txt_decode_single_byte_utf8(encoding, m_lineBytes, line.text);
    line.characters = static_cast<uint32_t>(m_lineBytes.size());
    line.breaksParagraph = m_lineBytes.empty();
    // Tabs and blanks are single bytes in UTF-8, so the decoded text shows them as the table made them.
    line.indentation.assign(line.text, 0, line.text.find_first_not_of("\t "));
    return;
  }
  const std::wstring wide = readLine(encoding, firstLine, byteCounter);
  line.characters = static_cast<uint32_t>(wide.size());
  line.breaksParagraph = wide.empty() || wide.front() == kCr || wide.front() == kLf;
  const size_t indented = std::min(wide.find_first_not_of(L"\t "), wide.size());
  line.indentation.assign(wide.begin(), wide.begin() + static_cast<std::ptrdiff_t>(indented));
  line.text = line.breaksParagraph ? std::string() : m_db->toUtf8(wide, sourcePath);
}

void TXT_Parser::readLineBytes(int64_t& byteCounter)
{
  m_lineBytes.clear();
  for (;;) {
    const int32_t byte = nextByte();
    // A byte 0 ends the text as the end of the file does: files padded with zeros end there.
    if (byte == 0 || byte == kEndMarker) {
      if (m_lineBytes.empty()) m_readStatus = kEndMarker;
      break;
    }
    if (byte < 0) {
      m_readStatus = kErrorMarker;
      break;
    }
    if (isLineEnd(byte)) {
      // CR LF, LF CR, CR CR and LF LF are each one line end.
      const int32_t next = nextByte();
      if (next >= 0 && !isLineEnd(next)) stepBack();
      break;
    }
    m_lineBytes += static_cast<char>(byte);
  }
  byteCounter += static_cast<int64_t>(m_lineBytes.size());
}

std::wstring TXT_Parser::readByteLine(int32_t encoding, bool firstLine, int64_t& byteCounter)
{
  readLineBytes(byteCounter);
  std::wstring line;
  if (encoding == eUtf8) {
    txt_decode_utf8(m_lineBytes, line);
    dropLeadingMark(line, firstLine);
  } else {
    txt_decode_single_byte(encoding, m_lineBytes, line);
  }
  return line;
}

std::wstring TXT_Parser::readUtf16Line(bool bigEndian, bool firstLine, int64_t& byteCounter)
{
  std::wstring line;
  int32_t consumed = 0;
  unsigned crCount = 0;
  unsigned lfCount = 0;
  for (;;) {
    const int32_t first = nextByte();
    if (first < 0) {
      if (first != kEndMarker) m_readStatus = kErrorMarker;
      else if (consumed == 0) m_readStatus = kEndMarker;
      break;
    }
    ++consumed;
    const int32_t second = nextByte();
    if (second < 0) {
      // A lone last byte is counted and dropped.
      if (second != kEndMarker) m_readStatus = kErrorMarker;
      break;
    }
    ++consumed;
    const auto unit = static_cast<wchar_t>(bigEndian ? (first << 8 | second) : (second << 8 | first));
    if (unit == kCr) ++crCount;
    if (unit == kLf) ++lfCount;
    // CR LF (or LF CR) ends the line; the first of the pair stays in it.
    if (crCount == 1 && lfCount == 1) break;
    if (crCount > 1 && lfCount > 1) {
      stepBack();
      stepBack();
      consumed -= 2;
      break;
    }
    line += unit;
  }
  byteCounter += consumed;
  dropLeadingMark(line, firstLine);
  return line;
}
