/*
 * Speaks a number and its unit as two steps: the number in a phrase that is flushed at once, then
 * the unit through SayMessageOrSignal in the plural form the number calls for. The flush has to
 * come first, or the unit would be heard before its number. Percentages, media names and folder
 * names need no separate unit and are a single phrase. Sizes and free space are built from the
 * same steps.
 */
#include "sound/messages/aloud_quantities.h"

#include "app/win32any/plain_files.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/cardinal.h"
#include "sound/numbers/number_words.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/speech/sound_types.h"

namespace {

// The number in a phrase of its own, then its unit in a message of its own: the one and few
// forms may become signals, the many form goes through SayMessageOrSignal.
int say_counted(int n, int gender, const char* const* forms)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(n, gender);
  phrase.flush(eSoundProfileNarrator);
  // Widened to 64 bits before the sign is changed, because -2147483648 has no positive counterpart
  // in int. Only the choice of plural uses the magnitude; the number itself is spoken with its
  // sign.
  const uint64_t magnitude = n < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(n)) : static_cast<uint64_t>(n);
  SayMessageOrSignal(plural_pick(forms, magnitude), true);
  return 0;
}

}  // namespace

int AloudPluralForm(uint64_t n) { return plural_form_index(n); }

void AloudNumber(int n, int gender)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendNumber(n, gender);
  phrase.flush(eSoundProfileNarrator);
}

// Seconds and minutes are feminine in Russian and hours masculine, hence gender 1 here and for
// minutes but 0 for hours.
int AloudSeconds(int n) { return say_counted(n, 1, kSecondForms); }

int AloudMinutes(int n) { return say_counted(n, 1, kMinuteForms); }

int AloudHours(int n) { return say_counted(n, 0, kHourForms); }

void AloudPercent(uint64_t a, uint64_t b)
{
  uint64_t percent = 0;
  if (b != 0) {
    // The product is taken in 128 bits because a x 100 can exceed 64 bits for a large a. The
    // division rounds down, so 2 of 3 gives 66, and the cap is applied before the result is
    // narrowed.
    const unsigned __int128 quotient = static_cast<unsigned __int128>(a) * 100 / b;
    percent = quotient > 100 ? 100 : static_cast<uint64_t>(quotient);
  }
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendPercent(percent);
  phrase.flush(eSoundProfileNarrator);
}

void AloudSizeKb(uint64_t kb)
{
  // 1536 KB is spoken as 1 megabyte and 512 kilobytes. The remainder is spoken even when it is
  // zero, so 2048 KB gives 2 megabytes and 0 kilobytes.
  if (kb >= 1024) {
    const uint64_t mb = kb / 1024;
    cComplexPhrase phrase(ePhraseKeyStandard);
    append_cardinal(phrase, mb, 0);
    phrase.flush(eSoundProfileNarrator);
    SayMessageOrSignal(msgid_megabytes(mb), true);
  }
  const uint64_t rest = kb % 1024;
  cComplexPhrase phrase(ePhraseKeyStandard);
  append_cardinal(phrase, rest, 0);
  phrase.flush(eSoundProfileNarrator);
  SayMessageOrSignal(msgid_kilobytes(rest), true);
}

void AloudFreeSpace()
{
  SayMessageOrSignal("MSGID_FREE_SPACE", true);
  AloudSizeKb(internal_card_free_bytes() >> 10);
}

int AloudMediaName(int kind)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMediaName(kind);
  return phrase.flush(eSoundProfileNarrator);
}

int AloudRecFolderName(int kind)
{
  // On an empty phrase the folder name's leading pause adds nothing.
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendRecFolderName(kind);
  return phrase.flush(eSoundProfileNarrator);
}
