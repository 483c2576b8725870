// Judges, for one text, whether a sentence ends at a candidate end. The sentence so far (from
// its start to the candidate end) and the text after it are weighed by ordered rules: the
// sentence goes on, ends, or ends unless lower case or a digit follows.
#pragma once

#include <cstddef>
#include <string_view>

enum eSentenceDecision {
  eSentenceJoin = 0,   // the sentence goes on
  eSentenceMaybe = 1,  // it ends unless the following text continues in lower case or a digit
  eSentenceSplit = 2,  // it ends
};

class cSentenceEndJudge {
public:
  // `text` is valid UTF-8 and outlives the judge. When the sentence starts passed to it never
  // move backwards, the look back over whole sentences costs a single pass over the text.
  explicit cSentenceEndJudge(std::string_view text);

  // The rules' decision for the sentence text[start, end) followed by text[end, ...); `end` is
  // a character boundary.
  eSentenceDecision decide(size_t start, size_t end);

  // Whether the sentence ends at `end`: the decision with MAYBE settled by the following text.
  bool endsSentence(size_t start, size_t end);

private:
  eSentenceDecision decideAfterSpace(size_t start, size_t end, size_t& afterSpace);
  bool strongMarkBetween(size_t start, size_t end);

  std::string_view m_text;
  // The first "!", "?" or "…" at or after m_scanFrom; npos when there is none.
  size_t m_scanFrom = std::string_view::npos;
  size_t m_markAt = std::string_view::npos;
};
