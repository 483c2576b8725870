// Feeds arbitrary bytes to the DAISY Online question reader: never more questions than the
// text has tags, known input types only, and the same questions every time.
#include "fuzz/fuzz_support.h"
#include "online/daisyonline/daisy_online_answers.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

// Flattens a question into text so that two parses can be compared by content instead of by object
// address. A menu "q1" with one choice a, b, c becomes "m:q1|a|b|c". The checks on types and ids
// run along the way.
std::string describe(const AnyQuestion& question)
{
  if (const auto* menu = dynamic_cast<const MultipleChoiceQuestion*>(&question)) {
    std::string out = "m:" + menu->id;
    for (const TextTriple& choice : menu->choices) out += "|" + choice.first + "|" + choice.second + "|" + choice.third;
    return out;
  }
  if (const auto* input = dynamic_cast<const InputQuestion*>(&question)) {
    std::string out = "i:" + input->id + "|" + input->label;
    for (const int type : input->inputTypes) {
      fuzz_check(type >= eDaisyInputTextNumeric && type <= eDaisyInputAudio);
      out += "|" + std::to_string(type);
    }
    return out;
  }
  // Whatever is neither a menu nor an input must be a content list reference, with its own id left
  // empty.
  const auto* reference = dynamic_cast<const ContentListRef*>(&question);
  fuzz_check(reference != nullptr && reference->id.empty());
  return "c:" + reference->listId;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  fuzz_quiet_log();
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto questions = parseQuestions(text);
  const auto again = parseQuestions(text);
  fuzz_check(questions.has_value() == again.has_value());
  if (!questions) return 0;
  size_t tags = 0;
  // Closing tags count too, so this is a generous upper limit.
  for (const char c : text) tags += c == '<' ? 1 : 0;
  fuzz_check(questions->size() <= tags);
  // Must hold before the loop, which indexes both lists by the first one's size.
  fuzz_check(again->size() == questions->size());
  for (size_t i = 0; i < questions->size(); ++i) fuzz_check(describe(*(*questions)[i]) == describe(*(*again)[i]));
  return 0;
}
