// Feeds arbitrary bytes to ru_sent_tokenize, once straight through and once with a break
// callback that stops at some ask. Broken invariants abort:
// - a result other than 1 without a stop;
// - sentences that do not give back the text in order, apart from the bytes 9 to 13 and 32
//   between them, or that are not trimmed;
// - a cut inside a UTF-8 sequence when the text was split at all;
// - candidates out of order, overlapping or outside the text;
// - a stopped run that appended anything or was not stopped at the ask that said stop, or a
//   run that went through with other sentences than the first.
#include "documents/tokenizer/ru_sent_tokenize.h"
#include "fuzz/fuzz_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool isTrimmedByte(char c)
{
  return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isContinuation(std::string_view text, size_t pos)
{
  return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
}

void checkSentences(std::string_view text, const std::vector<std::string>& sentences)
{
  size_t pos = 0;
  for (const std::string& sentence : sentences) {
    fuzz_check(trimmed_copy(sentence) == sentence);
    while (pos < text.size() && isTrimmedByte(text[pos])) ++pos;
    fuzz_check(text.substr(pos, sentence.size()) == sentence);
    if (sentences.size() > 1) fuzz_check(!isContinuation(text, pos) && !isContinuation(text, pos + sentence.size()));
    pos += sentence.size();
  }
  while (pos < text.size()) fuzz_check(isTrimmedByte(text[pos++]));
}

void checkCandidates(std::string_view text)
{
  std::vector<SentenceSpan> spans;
  const int count = find_sentence_candidates(text, spans, nullptr, nullptr);
  fuzz_check(count == kCandidatesFailed || count == static_cast<int>(spans.size()));
  size_t previousEnd = 0;
  for (const SentenceSpan& span : spans) {
    fuzz_check(previousEnd <= span.start && span.start <= span.end && span.end <= text.size());
    previousEnd = span.end;
  }
}

struct StopAt {
  int asks = 0;
  int stopAt = 0;
};

int stopAtAsk(void* context, int value)
{
  auto* stop = static_cast<StopAt*>(context);
  fuzz_check(value == -1);
  return ++stop->asks == stop->stopAt ? 1 : 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> sentences;
  fuzz_check(ru_sent_tokenize(text, sentences, nullptr, nullptr) == 1);
  checkSentences(text, sentences);
  checkCandidates(text);

  StopAt stop;
  stop.stopAt = static_cast<int>(size % 7) + 1;
  std::vector<std::string> again{"kept"};
  const int result = ru_sent_tokenize(text, again, stopAtAsk, &stop);
  if (result == 0) {
    fuzz_check(stop.asks == stop.stopAt && again.size() == 1 && again[0] == "kept");
  } else {
    fuzz_check(result == 1 && stop.asks < stop.stopAt);
    again.erase(again.begin());
    fuzz_check(again == sentences);
  }
  return 0;
}
