// Regular expressions over PCRE for the text-document code: a pattern compiled and studied
// once, the first match of a subject, and every capture group of a match with the group's
// name. An instance never changes after construction, so threads may share it.
#pragma once

#include <pcre.h>

#include <cstddef>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A pattern that does not compile, or a match that the library refuses.
class RegularExpressionException : public std::runtime_error {
public:
  explicit RegularExpressionException(const std::string& message) : std::runtime_error(message) {}
};

// A caller broke a precondition of a match (an offset past the subject's end).
class AssertionViolationException : public std::logic_error {
public:
  explicit AssertionViolationException(const std::string& message) : std::logic_error(message) {}
};

// One capture group of a match.
struct RegexMatch {
  std::ptrdiff_t offset = -1;  // -1 when the group took no part in the match
  std::size_t length = 0;
  std::string name;            // empty for an unnamed group
};

using RegexMatchList = std::vector<RegexMatch>;

class RegularExpressionEx {
public:
  // Compiles with PCRE option bits; throws RegularExpressionException with the library's
  // message and " (at offset N)" when the pattern is wrong.
  RegularExpressionEx(const std::string& pattern, int options);
  ~RegularExpressionEx();
  RegularExpressionEx(const RegularExpressionEx&) = delete;
  RegularExpressionEx& operator=(const RegularExpressionEx&) = delete;

  // The first match in the whole subject: fills offset and length of the whole match and
  // returns 1 plus the number of groups set; 0 with offset -1 when nothing matches.
  int match(const std::string& subject, RegexMatch& match) const;

  // Every group of the match from `offset` (group 0 first), named; the count, 0 (and an
  // empty list) when nothing matches. An offset past the end throws
  // AssertionViolationException.
  int matchGroups(const std::string& subject, std::size_t offset, RegexMatchList& matches) const;

  // The option bits the pattern was compiled with.
  int options() const { return m_options; }

private:
  int execute(const std::string& subject, std::size_t offset, int* ovector) const;

  pcre* m_pattern = nullptr;
  pcre_extra* m_study = nullptr;
  int m_options = 0;
  std::map<int, std::string> m_groupNames;
};

// Replaces `matches` with the first `count` offset pairs of a library result, unnamed
// (a negative start becomes offset -1 with length 0).
void ovector_to_matches(int count, const int* ovector, RegexMatchList& matches);

// Whether the options' newline convention treats CR LF as one line end (CRLF, ANY,
// ANYCRLF); a splitter must then step over the pair after an empty match.
bool newlineIsCrlfLike(int options);
