#include "documents/tokenizer/ru_sent_tokenize.h"

#include "documents/tokenizer/cSentenceEndJudge.h"
#include "documents/tokenizer/cSentenceRules.h"

namespace {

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
  const cTokenizerRegex& pattern = cSentenceRules::instance().candidate;
  size_t from = 0;
  for (;;) {
    // The first search checks the whole text's UTF-8; the later ones trust it.
    const RegexResult match = pattern.find(text, from, from == 0);
    if (match.failed()) return kCandidatesFailed;
    if (!match.matched()) break;
    if (breakCheck != nullptr && breakCheck(context, -1) != 0) return kCandidatesStopped;
    from = match.end();
    candidates.push_back(trimmedSpan(text, match.groups[0].offset, from));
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
