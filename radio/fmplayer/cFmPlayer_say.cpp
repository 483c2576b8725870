// What the player says: the list's name, the station by voice label or frequency.
#include "radio/fmplayer/cFmPlayer.h"

#include "app/keyboard/cPlayerEvents.h"
#include "app/log/sdlog.h"
#include "radio/fmplayer/fm_band.h"
#include "radio/fmstations/fm_labels.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/player/cPlayFile3.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"

namespace {


// Any key ends a voice label.
constexpr int kAnyKey[] = {255, 0};

}  // namespace

// Builds one phrase, so number, pause and frequency are spoken together. The current sound source
// is released for the speech and selected again after the phrase.
void cFmPlayer::sayFrequency(int frequency, bool full)
{
  const int kept = SoundSourceReset();
  if (!fmFrequencyValid(frequency)) {
    SayMessageOrSignal("MSGID_NOT_PROGRAMMED", false);
    return;
  }
  cComplexPhrase phrase(ePhraseKeyStandard);
  bool numberOnly = false;
  if (_mode == eFmFavourites && _position != 0) {
    phrase.appendNumber(_position, eGenderMasculine);
    // Under scheme 1 a favourite at position 2 is spoken as just "2", unless the full form is
    // asked for.
    if (g_aloud_scheme.load() == 1 && !full) {
      numberOnly = true;
    } else {
      phrase.appendPause();
      phrase.appendMessage("MSGID_FREQ");
    }
  }
  if (!numberOnly) {
    phrase.appendNumber(frequency / 100, eGenderMasculine);
    phrase.appendMessage("MSGID_DOT1");
    // The hundredths are spoken as decimals: 10105 gives 0 then 5, 10150 gives just 5 because the
    // trailing zero is dropped, 10155 gives 55, and 10100 gives a single 0.
    const int rest = frequency % 100;
    if (rest / 10 == 0) phrase.appendMessage("MSGID_0");
    if (rest % 10 != 0) phrase.appendNumber(rest, eGenderMasculine);
    else if (rest != 0) phrase.appendNumber(rest / 10, eGenderMasculine);
    phrase.appendMessage("MSGID_MEGAHERTZ");
  }
  phrase.flush(eSoundProfileNarrator);
  SoundSelectSource(kept);
}

bool cFmPlayer::sayStation(bool full)
{
  const std::string label = fmVoiceLabel(_mode, _number);
  // An empty path means that the station has no label, so the frequency is spoken instead and the
  // result is false.
  if (label.empty()) {
    sayFrequency(_freq, full);
    return false;
  }
  cPlayFile3 player;
  player.setStopKeys(kAnyKey);
  player.play(label.c_str(), 0, 0, false, false, 0, 0, 0, -1);
  return true;
}

void cFmPlayer::sayListName()
{
  if (cPlayerEvents::getInstance().lineInPlugged()) {
    SayMessageOrSignal("MSGID_LINEAR_IN", false);
    return;
  }
  static constexpr const char* kNames[] = {"MSGID_EXACT_TUNE", "MSGID_FOUND_STATIONS", "MSGID_FAVORITE_STATIONS",
                                           "MSGID_INTERNET_STATIONS"};
  // The mode indexes the name table, so a value outside 0..3 is logged and nothing is spoken.
  if (_mode < eFmExactTuning || _mode > eFmInternet) {
    sdlog_assert_failed(".\\cFmPlayer", 535, "_mode >= 0 && _mode <= 3");
    return;
  }
  SayMessageOrSignal(kNames[_mode], false);
}

void cFmPlayer::sayWhere()
{
  // Checked here as well as in sayListName, because otherwise the station would be spoken after
  // the line input's name.
  if (cPlayerEvents::getInstance().lineInPlugged()) {
    SayMessageOrSignal("MSGID_LINEAR_IN", false);
    return;
  }
  sayListName();
  sayStation(false);
}
