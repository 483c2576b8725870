/*
 * Stores a run in two phases: the whole text is first cut into a local list while the break check
 * is polled, and only then are rows written, so a stop or a tokenizer exception leaves the
 * database and the counter untouched. A failed write ends the run without undoing the rows before
 * it.
 */
#include "documents/convrows/conv_rows.h"

#include "app/keyboard/kbd.h"
#include "app/keyboard/kbd_codes.h"
#include "app/utils/RegularExpressionEx.h"
#include "documents/convrows/conv_space.h"
#include "documents/tokenizer/ru_sent_tokenize.h"

#include <cstdio>
#include <string>
#include <vector>

int ConvBreakCheck(void*, int)
{
  // Asked before the mailbox, so a pending key is not consumed when space already stops the run.
  if (conv_space_exhausted_now()) return 1;
  switch (kbd_pending_key()) {
    case 0:
    case eScanPlay: return 0;
    case eScanStop: kbd_get_key(0, false); return 1;
    case eScanForceStop:
    case eScanJoystickLeft:
    case eScanJoystickRight: return 1;
    default: kbd_get_key(0, false); return 0;
  }
}

int conv_emit_run(cSentenceDb& db, std::string_view text, int32_t& counter, const sEmitRule& rule,
                  bool paragraphStart, int32_t section, int32_t sectionDepth, ConvBreakCallback breakCheck,
                  void* context)
{
  std::vector<std::string> sentences;
  try {
    if (!ru_sent_tokenize(text, sentences, breakCheck ? breakCheck : ConvBreakCheck, context)) return eEmitStopped;
  } catch (const RegularExpressionException& e) {
    std::fprintf(stderr, "ru_sent_tokenize raised POCO::RegularExpressionException %s on text '%s'\n",
                 e.what(), std::string(text).c_str());
    return eEmitTokenizer;
  }
  bool first = true;
  for (const std::string& sentence : sentences) {
    const std::string trimmed = trimmed_copy(sentence);
    const bool empty = rule.emptiness == sEmitRule::eEmptyTrimmed ? trimmed.empty() : sentence.empty();
    if (empty) continue;
    // From a counter of 10, advancing first gives id 11, otherwise id 10; both leave 11.
    const int32_t id = rule.advanceFirst ? ++counter : counter++;
    if (!db.addSentence(id, rule.storeTrimmed ? trimmed : sentence, first && paragraphStart, section, sectionDepth))
      return eEmitDatabase;
    // Cleared only after a stored row, so skipped sentences do not use up the paragraph flag.
    first = false;
  }
  return eEmitStored;
}
