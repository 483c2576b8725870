/*
 * The constructor compiles the pattern and copies its group names into a map by group number. Both
 * match methods go through execute, which turns PCRE's result codes into a count, 0 for no match,
 * or an exception. matchGroups then converts the raw offset pairs with ovector_to_matches and adds
 * the names. The offset vector lives on each call's stack, so concurrent matches share only data
 * that is no longer changed.
 */
#include "app/utils/RegularExpressionEx.h"

namespace {

// Room for 42 offset pairs; PCRE keeps the last third of the vector as its workspace.
constexpr int kOvectorSize = 126;

// Assertion reports name this source and line, as the program's reports always have, so
// that searches through old logs keep finding them.
constexpr const char* kAssertSource = "RegularExpressionEx";
constexpr int kAssertLine = 180;

constexpr int kNewlineMask = 0x700000;

}  // namespace

RegularExpressionEx::RegularExpressionEx(const std::string& pattern, int options)
    : m_options(options)
{
  const char* error = nullptr;
  int errorOffset = 0;
  m_pattern = pcre_compile(pattern.c_str(), options, &error, &errorOffset, nullptr);
  if (m_pattern == nullptr) {
    // The destructor does not run after a throw here, but nothing has been allocated that would
    // need freeing.
    throw RegularExpressionException(std::string(error ? error : "") + " (at offset " +
                                     std::to_string(errorOffset) + ")");
  }
  // Without study data matching is only slower, so a failed study is not an error.
  const char* studyError = nullptr;
  m_study = pcre_study(m_pattern, 0, &studyError);

  int nameCount = 0;
  int entrySize = 0;
  const unsigned char* table = nullptr;
  pcre_fullinfo(m_pattern, m_study, PCRE_INFO_NAMECOUNT, &nameCount);
  pcre_fullinfo(m_pattern, m_study, PCRE_INFO_NAMEENTRYSIZE, &entrySize);
  // The table belongs to the compiled pattern; the map below stores copies of the names.
  pcre_fullinfo(m_pattern, m_study, PCRE_INFO_NAMETABLE, &table);
  for (int i = 0; i < nameCount && table != nullptr; ++i) {
    // Each entry is the group number in two bytes, then the zero-terminated name.
    const char* name = reinterpret_cast<const char*>(table + i * entrySize + 2);
    const int number = pcre_get_stringnumber(m_pattern, name);
    if (number > 0) m_groupNames[number] = name;
  }
}

RegularExpressionEx::~RegularExpressionEx()
{
  pcre_free_study(m_study);
  pcre_free(m_pattern);
}

// PCRE returns the highest group number that was set plus one, so a match gives at least 1 and 0
// is free to mean no match. PCRE's own 0 means the vector was too small: group 0 and 41 captures
// fit, and a match that sets a higher group throws.
int RegularExpressionEx::execute(const std::string& subject, std::size_t offset, int* ovector) const
{
  const int rc = pcre_exec(m_pattern, m_study, subject.data(), static_cast<int>(subject.size()),
                           static_cast<int>(offset), 0, ovector, kOvectorSize);
  if (rc == PCRE_ERROR_NOMATCH) return 0;
  if (rc == PCRE_ERROR_BADOPTION) throw RegularExpressionException("bad option");
  if (rc == 0) throw RegularExpressionException("too many captured substrings");
  if (rc < 0) throw RegularExpressionException("PCRE error " + std::to_string(rc));
  return rc;
}

int RegularExpressionEx::match(const std::string& subject, RegexMatch& match) const
{
  int ovector[kOvectorSize];
  const int rc = execute(subject, 0, ovector);
  if (rc == 0) {
    match.offset = -1;
    match.length = 0;
    return 0;
  }
  match.offset = ovector[0];
  match.length = static_cast<std::size_t>(ovector[1] - ovector[0]);
  return rc;
}

int RegularExpressionEx::matchGroups(const std::string& subject, std::size_t offset,
                                     RegexMatchList& matches) const
{
  // An offset equal to the length is allowed, since an empty match can still occur at the end.
  if (offset > subject.length()) {
    throw AssertionViolationException(std::string("Assertion violation: offset <= subject.length() [in file \"") +
                                      kAssertSource + "\", line " + std::to_string(kAssertLine) + "]");
  }
  matches.clear();
  int ovector[kOvectorSize];
  // The whole subject is passed with a start offset, not a substring, so lookbehind and anchors
  // see the preceding text and the offsets returned count from the subject's beginning.
  const int rc = execute(subject, offset, ovector);
  if (rc == 0) return 0;
  ovector_to_matches(rc, ovector, matches);
  for (const auto& [number, name] : m_groupNames) {
    // Groups after the last one set are not in the list. With "(a)(?<x>b)?" on "a" the count is 2,
    // so x, group 2, has no entry to name.
    if (number < rc) matches[static_cast<std::size_t>(number)].name = name;
  }
  return rc;
}

void ovector_to_matches(int count, const int* ovector, RegexMatchList& matches)
{
  matches.clear();
  for (int i = 0; i < count; ++i) {
    RegexMatch group;
    const int start = ovector[2 * i];
    // An unset group before a set one keeps its place, so the index stays the group number:
    // "(a)|(b)" on "b" gives three entries, with offset -1 for group 1.
    if (start >= 0) {
      group.offset = start;
      group.length = static_cast<std::size_t>(ovector[2 * i + 1] - start);
    }
    matches.push_back(group);
  }
}

bool newlineIsCrlfLike(int options)
{
  // The newline setting is one value within these bits, not separate flags: CRLF is the CR and LF
  // bits together, so the masked value must be compared whole.
  const int newline = options & kNewlineMask;
  return newline == PCRE_NEWLINE_CRLF || newline == PCRE_NEWLINE_ANY || newline == PCRE_NEWLINE_ANYCRLF;
}
