/*
 * Maps a control word or one-character symbol to the row that says what the parser does with it.
 * The parser passes the bare word, without its backslash or parameter, and switches on the kind of
 * the row it gets back. A null result carries meaning too: the parser drops the word, or skips the
 * rest of the group if the word came right after an asterisk.
 */
#include "txtextract/rtf/rtf_keywords.h"

#include <iterator>

namespace {

// The value counts only for character rows; the 0 in the others is filler. Rows for both
// line-break bytes make a backslash before either one act like par and give byte 10.
constexpr RtfKeyword kKeywords[] = {
    {"par", eRtfKeywordCharacter, 10},
    {"\n", eRtfKeywordCharacter, 10},
    {"\r", eRtfKeywordCharacter, 10},
    {"tab", eRtfKeywordCharacter, 9},
    {"ldblquote", eRtfKeywordCharacter, 34},
    {"rdblquote", eRtfKeywordCharacter, 34},
    {"bin", eRtfKeywordBinary, 0},
    {"*", eRtfKeywordSkipUnknown, 0},
    {"'", eRtfKeywordHexCharacter, 0},
    {"author", eRtfKeywordDestination, 0},
    {"buptim", eRtfKeywordDestination, 0},
    {"colortbl", eRtfKeywordDestination, 0},
    {"comment", eRtfKeywordDestination, 0},
    {"creatim", eRtfKeywordDestination, 0},
    {"doccomm", eRtfKeywordDestination, 0},
    {"fonttbl", eRtfKeywordDestination, 0},
    {"footer", eRtfKeywordDestination, 0},
    {"footerf", eRtfKeywordDestination, 0},
    {"footerl", eRtfKeywordDestination, 0},
    {"footerr", eRtfKeywordDestination, 0},
    {"footnote", eRtfKeywordDestination, 0},
    {"ftncn", eRtfKeywordDestination, 0},
    {"ftnsep", eRtfKeywordDestination, 0},
    {"ftnsepc", eRtfKeywordDestination, 0},
    {"header", eRtfKeywordDestination, 0},
    {"headerf", eRtfKeywordDestination, 0},
    {"headerl", eRtfKeywordDestination, 0},
    {"headerr", eRtfKeywordDestination, 0},
    {"info", eRtfKeywordDestination, 0},
    {"keywords", eRtfKeywordDestination, 0},
    {"operator", eRtfKeywordDestination, 0},
    {"pict", eRtfKeywordDestination, 0},
    {"printim", eRtfKeywordDestination, 0},
    {"private1", eRtfKeywordDestination, 0},
    {"revtim", eRtfKeywordDestination, 0},
    {"rxe", eRtfKeywordDestination, 0},
    {"stylesheet", eRtfKeywordDestination, 0},
    {"subject", eRtfKeywordDestination, 0},
    {"tc", eRtfKeywordDestination, 0},
    {"title", eRtfKeywordDestination, 0},
    {"txe", eRtfKeywordDestination, 0},
    {"xe", eRtfKeywordDestination, 0},
    {"{", eRtfKeywordCharacter, '{'},
    {"}", eRtfKeywordCharacter, '}'},
    {"\\", eRtfKeywordCharacter, '\\'},
};

}  // namespace

const RtfKeyword* rtf_find_keyword(std::string_view word)
{
  for (const RtfKeyword& keyword : kKeywords) {
    // The whole word must match: pard is not par, so it writes no line feed.
    if (keyword.word == word) return &keyword;
  }
  return nullptr;
}
