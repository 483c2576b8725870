/*
 * Speaks a given text, not a message id, as a narrator's phrase no key breaks.
 */
#include "app/settings_export/settings_export.h"

#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

void SettingsExportSayText(const char* text1251)
{
  cComplexPhrase phrase(ePhraseKeyUnbreakable);
  phrase.appendText1251(text1251);
  phrase.flush(eSoundProfileNarrator);
}
