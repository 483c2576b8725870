#include "txtextract/rtf/rtf_parser.h"

#include "txtextract/rtf/rtf_file.h"
#include "txtextract/rtf/rtf_keywords.h"

#include <array>
#include <climits>
#include <cstdint>
#include <string_view>

namespace {

// Longer words match no row; their letters are still read over as one word.
constexpr size_t kMaxWordLetters = 31;
constexpr uint64_t kProgressStep = 512;

enum eInput {
  eInputNormal,
  eInputBinary,
  eInputHex,
};

bool isLetter(int byte) { return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z'); }

bool isDigit(int byte) { return byte >= '0' && byte <= '9'; }

int hexDigitValue(int byte)
{
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

class cRtfParser {
public:
  cRtfParser(cRtfFileReader& source, cRtfFileWriter& destination, TxtRtfProgressFn progress)
      : m_in(source), m_out(destination), m_progress(progress)
  {
  }

  eRtfResult run();

private:
  struct Saved {
    bool skipDestination;
    eInput input;
  };

  bool cancelled(int percent) const;
  bool reportProgress();
  eRtfResult controlWord();
  void apply(std::string_view word, int parameter);
  void character(unsigned char byte);

  cRtfFileReader& m_in;
  cRtfFileWriter& m_out;
  const TxtRtfProgressFn m_progress;
  uint64_t m_size = 0;
  uint64_t m_nextReport = kProgressStep - 1;

  bool m_skipDestination = false;
  eInput m_input = eInputNormal;
  int m_binaryLeft = 0;
  int m_hexDigits = 0;
  unsigned m_hexValue = 0;
  bool m_skipUnknown = false;
  std::array<Saved, RTF_MAX_GROUP_DEPTH> m_stack{};
  int m_depth = 0;
};

bool cRtfParser::cancelled(int percent) const
{
  unsigned char cancel = 0;
  m_progress(percent, &cancel, 0, 0);
  return cancel != 0;
}

// False when the user cancelled. A long control word may pass several marks at once: it is
// reported once. A source that grew since its size was taken stays at 100.
bool cRtfParser::reportProgress()
{
  m_nextReport = ((m_in.offset() + 1) / kProgressStep + 1) * kProgressStep - 1;
  if (m_progress == nullptr || m_size == 0) return true;
  const uint64_t percent = m_in.offset() * 100 / m_size;
  return !cancelled(percent > 100 ? 100 : static_cast<int>(percent));
}

eRtfResult cRtfParser::run()
{
  if (m_progress != nullptr && cancelled(0)) return eRtfCancelled;
  m_size = m_in.size();
  for (;;) {
    if (m_in.offset() >= m_nextReport) {
      if (!reportProgress()) return eRtfCancelled;
      if (m_out.failed()) return eRtfWriteFailed;
    }
    const int byte = m_in.next();
    if (byte < 0) break;
    if (m_input == eInputBinary) {
      character(static_cast<unsigned char>(byte));
      continue;
    }
    switch (byte) {
    case '\r':
    case '\n':
      break;
    case '\\': {
      const eRtfResult result = controlWord();
      if (result != eRtfOk) return result;
      break;
    }
    case '{':
      if (m_depth == RTF_MAX_GROUP_DEPTH) return eRtfTooDeep;
      m_stack[m_depth++] = {m_skipDestination, m_input};
      m_input = eInputNormal;
      break;
    case '}':
      if (m_depth == 0) return eRtfUnmatchedClose;
      --m_depth;
      m_skipDestination = m_stack[m_depth].skipDestination;
      m_input = m_stack[m_depth].input;
      break;
    default:
      if (m_input == eInputNormal) {
        character(static_cast<unsigned char>(byte));
        break;
      }
      const int digit = hexDigitValue(byte);
      if (digit < 0) return eRtfBadHexDigit;
      m_hexValue = m_hexValue * 16 + static_cast<unsigned>(digit);
      if (++m_hexDigits == 2) {
        m_input = eInputNormal;
        character(static_cast<unsigned char>(m_hexValue & 0xff));
      }
      break;
    }
  }
  if (m_in.failed()) return eRtfReadFailed;
  if (m_out.failed()) return eRtfWriteFailed;
  return m_depth > 0 ? eRtfUnclosedGroup : eRtfOk;
}

// After a backslash. A word's parameter is its own run of digits (0 without one, its sign read
// over, saturated at INT_MAX), never that of an earlier word: "\bin" alone must not swallow as
// many bytes as the last font size said.
eRtfResult cRtfParser::controlWord()
{
  int byte = m_in.next();
  if (byte < 0) return eRtfEndInControlWord;
  if (!isLetter(byte)) {
    const char symbol = static_cast<char>(byte);
    apply(std::string_view(&symbol, 1), 0);
    return eRtfOk;
  }
  char letters[kMaxWordLetters + 1];
  size_t length = 0;
  for (; byte >= 0 && isLetter(byte); byte = m_in.next()) {
    if (length < sizeof letters) letters[length] = static_cast<char>(byte);
    ++length;
  }
  if (byte == '-') byte = m_in.next();
  int parameter = 0;
  for (; byte >= 0 && isDigit(byte); byte = m_in.next()) {
    const int digit = byte - '0';
    parameter = parameter > (INT_MAX - digit) / 10 ? INT_MAX : parameter * 10 + digit;
  }
  // The space that ends a word belongs to it; anything else is read again.
  if (byte >= 0 && byte != ' ') m_in.unget();
  // An over-long word keeps one letter too many, so that it matches no row.
  apply(std::string_view(letters, length < sizeof letters ? length : sizeof letters), parameter);
  return eRtfOk;
}

void cRtfParser::apply(std::string_view word, int parameter)
{
  const RtfKeyword* keyword = rtf_find_keyword(word);
  const bool skipUnknown = m_skipUnknown;
  m_skipUnknown = false;
  if (keyword == nullptr) {
    if (skipUnknown) m_skipDestination = true;
    return;
  }
  switch (keyword->kind) {
  case eRtfKeywordCharacter:
    character(keyword->value);
    break;
  case eRtfKeywordDestination:
    m_skipDestination = true;
    break;
  case eRtfKeywordBinary:
    // Also inside a skipped destination, so that its data is read over as data. "\bin0" has
    // no data at all.
    if (parameter > 0) {
      m_input = eInputBinary;
      m_binaryLeft = parameter;
    }
    break;
  case eRtfKeywordHexCharacter:
    if (!m_skipDestination) {
      m_input = eInputHex;
      m_hexDigits = 0;
      m_hexValue = 0;
    }
    break;
  case eRtfKeywordSkipUnknown:
    if (!m_skipDestination) m_skipUnknown = true;
    break;
  }
}

// Binary data is never text, wherever it stands.
void cRtfParser::character(unsigned char byte)
{
  if (m_input == eInputBinary) {
    if (--m_binaryLeft == 0) m_input = eInputNormal;
    return;
  }
  if (!m_skipDestination) m_out.put(byte);
}

}  // namespace

eRtfResult rtf_convert(cRtfFileReader& source, cRtfFileWriter& destination, TxtRtfProgressFn progress)
{
  return cRtfParser(source, destination, progress).run();
}
