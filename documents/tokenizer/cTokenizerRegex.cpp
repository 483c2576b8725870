#include "documents/tokenizer/cTokenizerRegex.h"

#include "app/utils/RegularExpressionEx.h"

#include <climits>
#include <string>

namespace {

// PCRE keeps the last third of the vector as its workspace.
constexpr int kOvectorSize = RegexResult::kGroups * 3;

}  // namespace

std::string_view RegexResult::group(std::string_view subject, int index) const
{
  const RegexSpan& span = groups[static_cast<size_t>(index)];
  if (!span.set) return {};
  return subject.substr(span.offset, span.length);
}

cTokenizerRegex::cTokenizerRegex(const char* pattern, int extraOptions)
{
  const char* error = nullptr;
  int errorOffset = 0;
  m_pattern = pcre_compile(pattern, PCRE_UTF8 | PCRE_UCP | extraOptions, &error, &errorOffset, nullptr);
  if (m_pattern == nullptr) {
    throw RegularExpressionException(std::string(error ? error : "") + " (at offset " +
                                     std::to_string(errorOffset) + ")");
  }
  // Without study data or JIT code matching is only slower, so their failure is no error.
  const char* studyError = nullptr;
  m_extra = pcre_study(m_pattern, PCRE_STUDY_JIT_COMPILE, &studyError);
}

cTokenizerRegex::~cTokenizerRegex()
{
  pcre_free_study(m_extra);
  pcre_free(m_pattern);
}

RegexResult cTokenizerRegex::find(std::string_view subject, size_t start, bool checkUtf8) const
{
  RegexResult result;
  if (subject.size() > static_cast<size_t>(INT_MAX) || start > subject.size()) {
    result.outcome = eRegexOutcome::eFailed;
    return result;
  }
  int ovector[kOvectorSize];
  const int rc = pcre_exec(m_pattern, m_extra, subject.data(), static_cast<int>(subject.size()),
                           static_cast<int>(start), checkUtf8 ? 0 : PCRE_NO_UTF8_CHECK, ovector,
                           kOvectorSize);
  if (rc == PCRE_ERROR_NOMATCH) return result;
  // 0 would mean more groups than the vector holds, which none of the patterns has.
  if (rc <= 0) {
    result.outcome = eRegexOutcome::eFailed;
    return result;
  }
  result.outcome = eRegexOutcome::eMatched;
  for (int i = 0; i < rc && i < RegexResult::kGroups; ++i) {
    if (ovector[2 * i] < 0) continue;
    RegexSpan& span = result.groups[static_cast<size_t>(i)];
    span.offset = static_cast<size_t>(ovector[2 * i]);
    span.length = static_cast<size_t>(ovector[2 * i + 1] - ovector[2 * i]);
    span.set = true;
  }
  return result;
}
