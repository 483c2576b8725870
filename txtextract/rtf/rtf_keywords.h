// The control words the RTF reader acts on; every other control word is read over.
#pragma once

#include <string_view>

enum eRtfKeywordKind {
  eRtfKeywordCharacter,      // writes `value` as text
  eRtfKeywordDestination,    // the group's text is not body text
  eRtfKeywordBinary,         // the parameter counts binary data bytes that follow
  eRtfKeywordSkipUnknown,    // an unknown word right after it makes the group's text unwanted
  eRtfKeywordHexCharacter,   // two hexadecimal digits that follow give one text byte
};

struct RtfKeyword {
  std::string_view word;
  eRtfKeywordKind kind;
  unsigned char value;
};

// The row of a control word or control symbol (compared exactly, case-sensitively); null when
// the word is not one the reader acts on.
const RtfKeyword* rtf_find_keyword(std::string_view word);
