// One pattern of the sentence tokenizer over PCRE in UTF-8 mode with Unicode properties.
// Matches work on views into one text: the text's UTF-8 is checked by its first search only,
// so that the thousands of matches over a long text never re-read it whole.
#pragma once

#include <pcre.h>

#include <array>
#include <cstddef>
#include <string_view>

enum class eRegexOutcome {
  eNoMatch,
  eMatched,
  eFailed,  // the engine refused: invalid UTF-8, or a match or stack limit
};

struct RegexSpan {
  size_t offset = 0;
  size_t length = 0;
  bool set = false;  // false for a group that took no part in the match
};

struct RegexResult {
  static constexpr int kGroups = 3;  // the whole match and up to two capture groups

  eRegexOutcome outcome = eRegexOutcome::eNoMatch;
  std::array<RegexSpan, kGroups> groups;

  bool matched() const { return outcome == eRegexOutcome::eMatched; }
  bool failed() const { return outcome == eRegexOutcome::eFailed; }
  // The text of group `index` within the subject that was searched; empty when unset.
  std::string_view group(std::string_view subject, int index) const;
  // The offset just after the whole match.
  size_t end() const { return groups[0].offset + groups[0].length; }
};

class cTokenizerRegex {
public:
  // Compiles with PCRE_UTF8 | PCRE_UCP and the given extra option bits; throws
  // RegularExpressionException with the library's message and " (at offset N)".
  cTokenizerRegex(const char* pattern, int extraOptions);
  ~cTokenizerRegex();
  cTokenizerRegex(const cTokenizerRegex&) = delete;
  cTokenizerRegex& operator=(const cTokenizerRegex&) = delete;

  // The first match in `subject` that starts at or after `start`, which must be a character
  // boundary; text before `start` still counts for \b and "^" means the subject's start.
  // Unless `checkUtf8` is set, the subject must be valid UTF-8 (checked by an earlier search).
  RegexResult find(std::string_view subject, size_t start, bool checkUtf8 = false) const;

private:
  pcre* m_pattern = nullptr;
  pcre_extra* m_extra = nullptr;
};
