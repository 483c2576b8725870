#include "documents/rtf/RTF_Parser.h"

#include "app/win32any/io_path.h"
#include "documents/convrows/conv_rows.h"
#include "storage/sqlite/KompexSQLiteException.h"
#include "storage/sqlite/KompexSQLiteStatement.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <iostream>
#include <utility>

namespace {

enum eKeywordKind {
  eKindCharacter,    // the value is text
  eKindDestination,  // the group's text is not body text
  eKindSpecial,      // 0 binary input, 1 hexadecimal input, 2 skip-if-unknown
  eKindUnicode,      // \uN: the parameter is a character
  eKindUnicodeChar,  // a named character, given as its code point
};

struct Keyword {
  std::string_view word;
  eKeywordKind kind;
  int value;
};

// Searched in order by exact comparison.
constexpr Keyword kKeywords[] = {
    {"par", eKindCharacter, 10},
    {"\n", eKindCharacter, 10},
    {"\r", eKindCharacter, 10},
    {"tab", eKindCharacter, 9},
    {"ldblquote", eKindCharacter, 34},
    {"rdblquote", eKindCharacter, 34},
    {"bin", eKindSpecial, 0},
    {"*", eKindSpecial, 2},
    {"'", eKindSpecial, 1},
    {"author", eKindDestination, 1},
    {"buptim", eKindDestination, 1},
    {"colortbl", eKindDestination, 1},
    {"comment", eKindDestination, 1},
    {"creatim", eKindDestination, 1},
    {"doccomm", eKindDestination, 1},
    {"fonttbl", eKindDestination, 1},
    {"footer", eKindDestination, 1},
    {"footerf", eKindDestination, 1},
    {"footerl", eKindDestination, 1},
    {"footerr", eKindDestination, 1},
    {"footnote", eKindDestination, 1},
    {"ftncn", eKindDestination, 1},
    {"ftnsep", eKindDestination, 1},
    {"ftnsepc", eKindDestination, 1},
    {"header", eKindDestination, 1},
    {"headerf", eKindDestination, 1},
    {"headerl", eKindDestination, 1},
    {"headerr", eKindDestination, 1},
    {"info", eKindDestination, 1},
    {"keywords", eKindDestination, 1},
    {"operator", eKindDestination, 1},
    {"pict", eKindDestination, 1},
    {"printim", eKindDestination, 1},
    {"private1", eKindDestination, 1},
    {"revtim", eKindDestination, 1},
    {"rxe", eKindDestination, 1},
    {"stylesheet", eKindDestination, 1},
    {"subject", eKindDestination, 1},
    {"tc", eKindDestination, 1},
    {"title", eKindDestination, 1},
    {"txe", eKindDestination, 1},
    {"xe", eKindDestination, 1},
    {"{", eKindCharacter, 123},
    {"}", eKindCharacter, 125},
    {"\\", eKindCharacter, 92},
    {"u", eKindUnicode, 0},
    // Breaks and named characters that Word, WordPad and LibreOffice write in running text;
    // without them the words on both sides run together.
    {"line", eKindCharacter, 10},
    {"row", eKindCharacter, 10},
    {"cell", eKindCharacter, 9},
    {"~", eKindUnicodeChar, 0x00A0},
    {"_", eKindCharacter, '-'},
    {"lquote", eKindUnicodeChar, 0x2018},
    {"rquote", eKindUnicodeChar, 0x2019},
    {"endash", eKindUnicodeChar, 0x2013},
    {"emdash", eKindUnicodeChar, 0x2014},
    {"bullet", eKindUnicodeChar, 0x2022},
};

const Keyword* findKeyword(std::string_view word)
{
  for (const Keyword& keyword : kKeywords)
    if (keyword.word == word) return &keyword;
  return nullptr;
}

constexpr uint64_t kProgressEvery = 512;
// Longer control words match no row; their letters are still read over as one word.
constexpr size_t kMaxWordLetters = 32;
constexpr long kMaxParameter = INT_MAX;
// Real documents name a few dozen fonts; a table of more is read for its first ones only.
constexpr size_t kMaxFonts = 4096;

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

int hexDigit(int c)
{
  if (isDigit(c)) return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

RTF_Parser::RTF_Parser(std::wstring sourcePath, std::string dbPath)
    : m_sourcePath(std::move(sourcePath)), m_dbPath(std::move(dbPath))
{
}

RTF_Parser::~RTF_Parser()
{
  if (m_file) std::fclose(m_file);
  // A run that raised leaves its rows behind uncommitted.
  if (m_inTransaction) {
    try {
      m_db->statement()->ExecuteSql("ROLLBACK;");
    } catch (...) {
    }
  }
}

int RTF_Parser::progress(int percent) { return m_progress ? m_progress(percent, m_progressContext) : 0; }

int RTF_Parser::run()
{
  m_saveStack.clear();
  m_error.clear();
  m_paragraph.clear();
  std::string hostPath;
  if (io_host_path_w(m_sourcePath, hostPath)) m_file = std::fopen(hostPath.c_str(), "rb");
  if (!m_file) {
    m_error = "Could not open file for reading";
    std::cerr << "RTF_Parser::run: " << m_error << std::endl;
    return eRtfRunOpenFailed;
  }
  m_db = std::make_unique<cSentenceDb>();
  if (!m_db->create(m_dbPath)) {
    std::cerr << "RTF_Parser::run: cannot create the sentence database" << std::endl;
    return finish(eRtfRunDatabaseFailed);
  }
  m_db->statement()->BeginTransaction();
  m_inTransaction = true;
  m_skipIfUnknown = false;
  m_binaryCount = 0;
  m_destination = eDestNormal;
  m_input = eInputNormal;
  m_documentPage = 0;
  m_fonts.clear();
  m_font = -1;
  m_defaultFont = -1;
  m_inFontTable = false;
  m_definedFont = -1;
  m_pageKnown = false;
  m_unicodeSkip = 1;
  m_fallbackPending = 0;
  m_nextId = 1;
  return finish(convert());
}

// Ends the run: the file is closed, a finished run committed, any other rolled back so that
// nothing of a stopped or broken document stays behind.
int RTF_Parser::finish(int result)
{
  std::fclose(m_file);
  m_file = nullptr;
  if (!m_inTransaction) return result;
  m_inTransaction = false;
  if (result == eRtfRunConverted) {
    m_db->statement()->CommitTransaction();
    return result;
  }
  try {
    m_db->statement()->ExecuteSql("ROLLBACK;");
  } catch (const Kompex::SQLiteException& e) {
    std::cerr << "RTF_Parser::run: rollback failed: " << e.what() << std::endl;
  }
  return result;
}

int RTF_Parser::convert()
{
  if (progress(0) != 0) return eRtfRunStopped;
  std::fseek(m_file, 0, SEEK_END);
  const long long size = std::ftell(m_file);
  std::fseek(m_file, 0, SEEK_SET);

  uint64_t count = 0;
  for (int c = std::getc(m_file); c != EOF; c = std::getc(m_file)) {
    if (++count % kProgressEvery == 0) {
      const long long position = std::ftell(m_file);
      int percent = size > 0 ? static_cast<int>(position * 100 / size) : 100;
      if (percent > 100) percent = 100;
      if (progress(percent) != 0) return eRtfRunStopped;
    }
    if (m_input == eInputBinary) {
      output(static_cast<unsigned char>(c), false);
      continue;
    }
    switch (c) {
    case '\n':
    case '\r':
      break;
    case '\\':
      if (const int result = controlWord(); result != eRtfRunConverted) return result;
      break;
    case '{':
      m_saveStack.push_back({m_destination, m_input, m_unicodeSkip, m_font, m_inFontTable});
      m_input = eInputNormal;
      m_fallbackPending = 0;
      break;
    case '}':
      if (m_saveStack.empty()) return eRtfRunUnmatchedClose;
      m_destination = m_saveStack.back().destination;
      m_input = m_saveStack.back().input;
      m_unicodeSkip = m_saveStack.back().unicodeSkip;
      m_font = m_saveStack.back().font;
      m_inFontTable = m_saveStack.back().fontTable;
      m_saveStack.pop_back();
      m_fallbackPending = 0;
      break;
    default:
      if (m_input == eInputNormal) {
        output(static_cast<unsigned char>(c), false);
      } else if (m_input == eInputHex) {
        const int digit = hexDigit(c);
        if (digit < 0) return eRtfRunBadHexDigit;
        m_hexValue = m_hexValue * 16 + static_cast<unsigned>(digit);
        if (++m_hexDigits == 2) {
          m_input = eInputNormal;
          output(m_hexValue, false);
        }
      } else {
        return eRtfRunBadInputState;
      }
      break;
    }
  }
  if (!m_saveStack.empty()) return eRtfRunUnclosedGroup;
  // The text after the last paragraph end is a paragraph too.
  if (const int result = endParagraph(); result != eRtfRunConverted) return result;
  // A stop asked at the last report still wins: the caller has been told the run stopped.
  if (progress(100) != 0) return eRtfRunStopped;
  return eRtfRunConverted;
}

// After a backslash: a control word with its own optional parameter, or a control symbol.
int RTF_Parser::controlWord()
{
  int c = std::getc(m_file);
  if (c == EOF) return eRtfRunEndInControl;
  if (!isLetter(c)) {
    const char symbol = static_cast<char>(c);
    return translate(std::string_view(&symbol, 1), false, 0);
  }
  char letters[kMaxWordLetters + 1];
  size_t length = 0;
  for (; c != EOF && isLetter(c); c = std::getc(m_file)) {
    if (length < sizeof letters) letters[length] = static_cast<char>(c);
    ++length;
  }
  bool negative = false;
  if (c == '-') {
    negative = true;
    c = std::getc(m_file);
    if (c == EOF) return eRtfRunEndInControl;
  }
  bool hasParameter = false;
  long parameter = 0;
  for (; c != EOF && isDigit(c); c = std::getc(m_file)) {
    hasParameter = true;
    // Saturates: a run of digits longer than any real parameter must not overflow.
    const int digit = c - '0';
    parameter = parameter > (kMaxParameter - digit) / 10 ? kMaxParameter : parameter * 10 + digit;
  }
  if (negative) parameter = -parameter;
  // The blank that ends a word belongs to it; anything else is read again.
  if (c != EOF && c != ' ') std::ungetc(c, m_file);
  // An over-long word keeps one letter too many, so that it matches no row.
  return translate(std::string_view(letters, length < sizeof letters ? length : sizeof letters), hasParameter,
                   parameter);
}

int RTF_Parser::translate(std::string_view word, bool hasParameter, long parameter)
{
  // The fallback of a \uN: a \'hh is read and dropped as one character by character output,
  // a named character is dropped here; any other word ends the fallback, so that a writer that
  // gives none cannot make it swallow a paragraph end.
  if (m_fallbackPending > 0 && word != "'") {
    const Keyword* fallback = findKeyword(word);
    const bool character = fallback && (fallback->kind == eKindUnicodeChar ||
                                        (fallback->kind == eKindCharacter && fallback->value > ' '));
    if (character) {
      --m_fallbackPending;
      return eRtfRunConverted;
    }
    m_fallbackPending = 0;
  }
  if (word == "par" || word == "row") {
    // A paragraph end inside a footnote or header does not end the body's paragraph around it.
    if (m_destination == eDestNormal)
      if (const int result = endParagraph(); result != eRtfRunConverted) return result;
  } else if (word == "ansicpg" && hasParameter) {
    m_documentPage = static_cast<int>(parameter);
    m_pageKnown = false;
  } else if (hasParameter || word == "plain" || word == "fonttbl") {
    fontWord(word, parameter);
  }
  if (word == "uc" && hasParameter) {
    m_unicodeSkip = parameter < 0 ? 0 : static_cast<int>(parameter);
  }
  const Keyword* keyword = findKeyword(word);
  if (!keyword) {
    if (m_skipIfUnknown) m_destination = eDestSkip;
    m_skipIfUnknown = false;
    return eRtfRunConverted;
  }
  m_skipIfUnknown = false;
  switch (keyword->kind) {
  case eKindCharacter:
    output(static_cast<uint32_t>(keyword->value), false);
    return eRtfRunConverted;
  case eKindUnicodeChar:
    output(static_cast<uint32_t>(keyword->value), true);
    return eRtfRunConverted;
  case eKindUnicode: {
    // Code points above 32767 are written as negative numbers.
    const long value = parameter < 0 ? parameter + 65536 : parameter;
    output(value < 0 ? 0u : static_cast<uint32_t>(value), true);
    m_fallbackPending = m_unicodeSkip;
    return eRtfRunConverted;
  }
  case eKindDestination:
    m_destination = eDestSkip;
    return eRtfRunConverted;
  case eKindSpecial:
    if (keyword->value == 0) {
      // Also inside a skipped destination, so that its data is read over as data; "\bin" and
      // "\bin0" announce no data at all.
      m_binaryCount = hasParameter ? parameter : 0;
      if (m_binaryCount > 0) m_input = eInputBinary;
      return eRtfRunConverted;
    }
    if (m_destination == eDestSkip) return eRtfRunConverted;
    if (keyword->value == 1) {
      m_input = eInputHex;
      m_hexDigits = 0;
      m_hexValue = 0;
      return eRtfRunConverted;
    }
    if (keyword->value == 2) {
      m_skipIfUnknown = true;
      return eRtfRunConverted;
    }
    return eRtfRunBadKeyword;
  }
  return eRtfRunBadKeyword;
}

// One character of the current destination. Binary data and a \uN's fallback are never
// text; a Unicode value goes into the code page's bytes where it has one.
void RTF_Parser::output(uint32_t value, bool unicode)
{
  if (m_input == eInputBinary) {
    if (--m_binaryCount <= 0) m_input = eInputNormal;
    return;
  }
  if (!unicode && m_fallbackPending > 0) {
    --m_fallbackPending;
    return;
  }
  if (m_destination == eDestSkip) return;
  if (unicode)
    m_paragraph.addCodePoint(value);
  else
    m_paragraph.addByte(static_cast<unsigned char>(value), fontCodePage());
}

// The words that define fonts (inside the font table) and choose them (elsewhere). Groups
// scope the choice: a closing brace gives back the font of the group around it.
void RTF_Parser::fontWord(std::string_view word, long parameter)
{
  if (word == "fonttbl") {
    m_inFontTable = true;
    m_definedFont = -1;
  } else if (word == "f") {
    if (!m_inFontTable) {
      m_font = parameter;
    } else if (m_fonts.size() < kMaxFonts || m_fonts.count(parameter) != 0) {
      // A table that lists a font twice keeps the last entry, as Word does.
      m_definedFont = parameter;
      m_fonts[parameter] = Font{};
      m_pageKnown = false;
    } else {
      m_definedFont = -1;
    }
  } else if (word == "plain") {
    m_font = -1;
  } else if (word == "deff") {
    m_defaultFont = parameter;
  } else if (word == "fcharset" && m_inFontTable && m_definedFont >= 0) {
    m_fonts[m_definedFont].charset = parameter;
    m_pageKnown = false;
  } else if (word == "cpg" && m_inFontTable && m_definedFont >= 0) {
    m_fonts[m_definedFont].cpgPage = static_cast<int>(parameter);
    m_pageKnown = false;
  }
}

int RTF_Parser::fontCodePage()
{
  const long font = m_font >= 0 ? m_font : m_defaultFont;
  if (m_pageKnown && font == m_pageFont) return m_pageOfFont;
  m_pageKnown = true;
  m_pageFont = font;
  m_pageOfFont = m_documentPage;
  const auto found = m_fonts.find(font);
  if (found != m_fonts.end()) {
    // A code page the font names itself goes before the one of its charset.
    if (found->second.cpgPage > 0)
      m_pageOfFont = found->second.cpgPage;
    else if (found->second.charset >= 0)
      m_pageOfFont = rtf_charset_code_page(found->second.charset, m_documentPage);
  }
  return m_pageOfFont;
}

// Stores the collected paragraph as sentences and starts the next one.
int RTF_Parser::endParagraph()
{
  if (m_paragraph.empty()) return eRtfRunConverted;
  std::string text;
  m_paragraph.take(text);
  if (text.empty()) return eRtfRunConverted;
  static const sEmitRule kRule{sEmitRule::eEmptyTrimmed, false, false};
  switch (conv_emit_run(*m_db, text, m_nextId, kRule)) {
  case eEmitStored: return eRtfRunConverted;
  case eEmitStopped: return eRtfRunStopped;
  case eEmitTokenizer: return eRtfRunTokenizerFailed;
  default: return eRtfRunDatabaseFailed;
  }
}
