// What the format converters share at their end: runs of document text cut into sentences and
// stored as rows of the sentence database, and the key check through which the user stops a
// running conversion.
#pragma once

#include "documents/sentencedb/cSentenceDb.h"

#include <cstdint>
#include <string_view>

// The break check of the converters: 0 go on, 1 stop. Stop is taken from the key mailbox;
// a player event and JoystickLeft/Right stay pending for the reader; Play stays and goes on;
// any other key is taken and dropped. The internal card's free space below its reserve stops
// too (conv_space.h). The context and value are not used.
int ConvBreakCheck(void* context, int value);

// How a converter stores the sentences of one run.
struct sEmitRule {
  enum eEmptiness {
    eEmptyUntrimmed,     // a sentence of length 0 is skipped
    eEmptyTrimmed,       // a sentence whose trimmed form is empty is skipped
  };
  eEmptiness emptiness = eEmptyTrimmed;
  bool storeTrimmed = false;  // store the trimmed form instead of the sentence as returned
  bool advanceFirst = false;  // the counter is advanced before use (else used, then advanced)
};

// Results of conv_emit_run.
enum eEmitResult : int {
  eEmitStored = 1,     // every sentence of the run stored (possibly none)
  eEmitStopped = 0,    // the break check asked to stop: nothing of the run stored
  eEmitTokenizer = -1, // the tokenizer raised: logged, nothing of the run stored
  eEmitDatabase = -2,  // a row could not be written
};

// Cuts a run of UTF-8 text into sentences (asking `breakCheck`(context, ...) while it works;
// ConvBreakCheck when null) and stores each that the rule keeps with the next id of `counter`,
// the first stored one with `paragraphStart` as its paragraph flag, the others 0.
int conv_emit_run(cSentenceDb& db, std::string_view text, int32_t& counter, const sEmitRule& rule,
                  bool paragraphStart = true, int32_t section = 0, int32_t sectionDepth = 0,
                  ConvBreakCallback breakCheck = nullptr, void* context = nullptr);
