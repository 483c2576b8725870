#include "sound/phrase/cComplexPhrase.h"

#include "sound/speech/sound_types.h"
#include "sound/speech/speech_keys.h"

std::atomic<int> g_narrator_select{1};

void phrase_set_narrator_select(int narrator) { g_narrator_select = narrator; }

namespace {

// The phrase breaks on the same codes as the channel's tasks; every record breaks and none
// is discarded, so the queued key stays for the loop that spoke.
std::vector<PhraseBreakKey> makeTable(int keyKind)
{
  std::vector<PhraseBreakKey> table;
  for (const int* code = speech_key_set(keyKind); *code != 0; ++code)
    table.push_back({static_cast<uint32_t>(*code), 1, 0});
  table.push_back({0, 0, 0});
  return table;
}

}  // namespace

const PhraseBreakKey* phrase_break_keys(int mode)
{
  static const std::vector<PhraseBreakKey> setA = makeTable(ePhraseKeyStandard);
  static const std::vector<PhraseBreakKey> setB = makeTable(ePhraseKeyReading);
  static const std::vector<PhraseBreakKey> setC = makeTable(ePhraseKeyHelp);
  switch (mode) {
  case ePhraseKeyReading:
    return setB.data();
  case ePhraseKeyHelp:
    return setC.data();
  default:
    return setA.data();
  }
}
