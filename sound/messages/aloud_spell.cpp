/*
 * Spells text in two ways. AloudChar looks a single character up in the name map and speaks an
 * optional class prefix and the name as separate messages. AloudSpell converts the whole text to
 * Windows-1251 and leaves the spelling to one phrase, which is then flushed.
 */
#include "sound/messages/aloud_spell.h"

#include "app/text/cp1251_convert.h"
#include "sound/messages/CharNameMap.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

namespace {

// The class announcement before a letter; prefixes are never cut short, the letter may be.
const char* char_prefix(int cls, bool russianPrefix)
{
  // Signs, digits, small Latin letters and both Kazakh classes fall to the default and are named
  // without a prefix.
  switch (cls) {
    case eCharLatinCapital: return "MSGID_CAPITAL";
    case eCharRussianSmall: return russianPrefix ? "MSGID_RUS_CHAR" : nullptr;
    case eCharRussianCapital: return russianPrefix ? "MSGID_RUS_CHAR_CAP" : "MSGID_CHAR_CAP";
    default: return nullptr;
  }
}

}  // namespace

void AloudChar(wchar_t c, bool russianPrefix)
{
  const CharName* name = char_name_find(c);
  if (!name) {
    SayMessageOrSignal("MSGID_UNKNOWN_CHAR", true);
    // The decimal code still identifies a character the map lacks: U+2603, if unnamed, is read as
    // 9731.
    AloudNumber(static_cast<int>(c), 0);
    return;
  }
  if (const char* prefix = char_prefix(name->cls, russianPrefix)) SayMessageOrSignal(prefix, false);
  SayMessageOrSignal(name->msgid, true);
}

void AloudSpell(const char* utf8)
{
  if (!utf8) return;
  const std::string text = utf8_to_cp1251_str(utf8);
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendSpelling(text.c_str());
  phrase.flush(eSoundProfileNarrator);
}

// The text passes as a C string, so spelling ends at the first null character inside it.
void AloudSpellString(const std::string& utf8) { AloudSpell(utf8.c_str()); }
