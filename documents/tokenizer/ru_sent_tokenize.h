// The Russian sentence tokenizer that every document converter uses: a text (a line, a
// paragraph) in UTF-8 is cut into candidates that end at sentence punctuation, and rules that
// know abbreviations, initials, numbers and lower-case continuations decide at each candidate
// end whether the sentence ends there.
#pragma once

#include "documents/sentencedb/cSentenceDb.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// A candidate's place in the text once trimmed: [start, end). A candidate of white space
// alone is empty and stands where its match begins.
struct SentenceSpan {
  size_t start = 0;
  size_t end = 0;
};

// find_sentence_candidates: the break callback asked to stop.
constexpr int kCandidatesStopped = -2;
// find_sentence_candidates: the engine refused the text (invalid UTF-8, or too long).
constexpr int kCandidatesFailed = -1;

// A copy without the leading and trailing bytes 9 to 13 and 32; bytes of 128 and above never
// count as white space.
std::string trimmed_copy(std::string_view text);

// Replaces `candidates` with the text's candidates in order, asking `breakCheck` (context, -1)
// before each is taken (may be null); returns their number, kCandidatesStopped or
// kCandidatesFailed.
int find_sentence_candidates(std::string_view text, std::vector<SentenceSpan>& candidates,
                             ConvBreakCallback breakCheck, void* context);

// Appends the text's sentences, trimmed, to `sentences` (some may be empty; callers skip
// those). Text the engine refuses becomes one sentence, trimmed, when not empty. Returns 1,
// or 0 with nothing appended when `breakCheck` (may be null) asked to stop.
int ru_sent_tokenize(std::string_view text, std::vector<std::string>& sentences,
                     ConvBreakCallback breakCheck, void* context);
