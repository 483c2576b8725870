#include "documents/tokenizer/ru_sent_tokenize.h"

#include "documents/tokenizer/cSentenceEndJudge.h"
#include "documents/tokenizer/cSentenceRules.h"

#include <array>
#include <climits>

namespace {

// Like "…", the bytes of "“" stand only for it in valid UTF-8.
constexpr std::string_view kOpeningQuote = "\xE2\x80\x9C";

// The bytes that may start a sentence mark: ". ? !" and the first byte of "…".
constexpr std::array<bool, 256> kMarkStart = [] {
  std::array<bool, 256> table{};
  table['.'] = table['?'] = table['!'] = table[0xE2] = true;
  return table;
}();

// The length of the sentence mark ". ? !" or "…" at `pos`, 0 when none stands there.
size_t markAt(std::string_view text, size_t pos)
{
  const char c = text[pos];
  if (!kMarkStart[static_cast<unsigned char>(c)]) return 0;
  if (c != '\xE2') return 1;
  return text.substr(pos, kEllipsisUtf8.size()) == kEllipsisUtf8 ? kEllipsisUtf8.size() : 0;
}

size_t quoteAt(std::string_view text, size_t pos)
{
  if (text[pos] == '"') return 1;
  return text[pos] == '\xE2' && text.substr(pos, kOpeningQuote.size()) == kOpeningQuote ? kOpeningQuote.size() : 0;
}

// The first candidate at or after `from`, as the pattern [^.?!…]+[.?!…]*["“]* finds it in
// valid UTF-8: [start, end), or start == end when none is left.
SentenceSpan nextCandidate(std::string_view text, size_t from)
{
  size_t start = from;
  for (size_t mark; start < text.size() && (mark = markAt(text, start)) != 0;) start += mark;
  if (start == text.size()) return {start, start};
  size_t end = start + 1;
  for (;;) {
    while (end < text.size() && !kMarkStart[static_cast<unsigned char>(text[end])]) ++end;
    if (end == text.size() || markAt(text, end) != 0) break;
    ++end;
  }
  for (size_t mark; end < text.size() && (mark = markAt(text, end)) != 0;) end += mark;
  for (size_t quote; end < text.size() && (quote = quoteAt(text, end)) != 0;) end += quote;
  return {start, end};
}

bool isTrimmedByte(char c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

SentenceSpan trimmedSpan(std::string_view text, size_t start, size_t end)
{
  SentenceSpan span{start, end};
  while (span.start < span.end && isTrimmedByte(text[span.start])) ++span.start;
  while (span.end > span.start && isTrimmedByte(text[span.end - 1])) --span.end;
  if (span.start == span.end) span = {start, start};
  return span;
}

void appendTrimmed(std::string_view text, std::vector<std::string>& sentences)
{
  std::string sentence = trimmed_copy(text);
  if (!sentence.empty()) sentences.push_back(std::move(sentence));
}

}  // namespace

std::string trimmed_copy(std::string_view text)
{
  const SentenceSpan span = trimmedSpan(text, 0, text.size());
  return std::string(text.substr(span.start, span.end - span.start));
}

int find_sentence_candidates(std::string_view text, std::vector<SentenceSpan>& candidates,
                             ConvBreakCallback breakCheck, void* context)
{
  candidates.clear();
  // The judge's patterns trust the text's UTF-8 from here on.
  int32_t utf16Length = 0;
  if (text.size() > static_cast<size_t>(INT_MAX) || !cSentenceDb::measureUtf8(text, utf16Length))
    return kCandidatesFailed;
  for (size_t from = 0;;) {
    const SentenceSpan match = nextCandidate(text, from);
    if (match.start == match.end) break;
    if (breakCheck != nullptr && breakCheck(context, -1) != 0) return kCandidatesStopped;
    from = match.end;
    candidates.push_back(trimmedSpan(text, match.start, match.end));
  }
  return static_cast<int>(candidates.size());
}

int ru_sent_tokenize(std::string_view text, std::vector<std::string>& sentences,
                     ConvBreakCallback breakCheck, void* context)
{
  std::vector<SentenceSpan> candidates;
  const int found = find_sentence_candidates(text, candidates, breakCheck, context);
  if (found == kCandidatesStopped) return 0;
  if (found == kCandidatesFailed) {
    appendTrimmed(text, sentences);
    return 1;
  }
  cSentenceEndJudge judge(text);
  size_t start = 0;
  // Each candidate's end is its own match's, so no search through the text is needed.
  for (const SentenceSpan& candidate : candidates) {
    if (!judge.endsSentence(start, candidate.end)) continue;
    sentences.push_back(trimmed_copy(text.substr(start, candidate.end - start)));
    start = candidate.end;
  }
  if (start != text.size()) appendTrimmed(text.substr(start), sentences);
  return 1;
}
