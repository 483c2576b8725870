// Moving between stations and tuning: the next station of a list, exact steps, seeks, and
// what the tuner and the codec are told.
#include "radio/fmplayer/cFmPlayer.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/cPlayerEvents.h"
#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/fmplayer/fm_band.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cDbStorage.h"

// Can be called repeatedly: it brings the codec and the tuner in line with the current fields. A
// line-in plug takes precedence and leaves the tuner alone; in navigation, in internet mode or
// without a valid frequency nothing is tuned.
bool cFmPlayer::applyTuning()
{
  board->UpdateVolumeRegisters();
  board->audioSelectRecord(1);
  if (cPlayerEvents::getInstance().lineInPlugged()) {
    board->audioSetPassThrough(true);
    return true;
  }
  board->audioSetPassThrough(false);
  if (!fmFrequencyValid(_freq) || _navMode || _mode == eFmInternet) return false;
  // The tuner's answer replaces the requested frequency, so the position is looked up for what is
  // really tuned; 0 makes the result false.
  _freq = board->fmradioSetfreq(static_cast<unsigned>(_freq));
  updatePosition();
  SoundSelectLineIn();
  return _freq != 0;
}

void cFmPlayer::updatePosition()
{
  if (!fmFrequencyValid(_freq)) {
    _position = 0;
    return;
  }
  // In any other mode the position keeps its old value, as there is no list here to look it up in.
  if (_mode != eFmExactTuning && _mode != eFmFoundStations && _mode != eFmFavourites) return;
  const int position = cDbStorageRtm::getInstance()->getFmStationPosition(_freq, _mode == eFmFavourites);
  _position = position > 0 ? position : 0;
}

bool cFmPlayer::goNextStation(int direction)
{
  static constexpr const char* kName = "cFmPlayer::goNextStation";
  sdlog_message("%s: _mode=%d, _freq=%d, direction=%d, SI4705_STEP_FREQ=%d", kName, _mode, _freq, direction,
                SI4705_STEP_FREQ);
  int frequency = 0;
  int number = 0;
  if (_mode == eFmExactTuning) {
    number = _number;
    if (direction == 0) {
      frequency = FM_BAND_LOW;
    } else {
      // The number stays the same in this mode, so a step changes only the frequency.
      frequency = _freq + SI4705_STEP_FREQ * direction;
      sdlog_message("%s: _mode=%d, _freq=%d, direction=%d, SI4705_STEP_FREQ=%d, next_freq=%d", kName, _mode, _freq,
                    direction, SI4705_STEP_FREQ, frequency);
      if (!fmFrequencyValid(frequency)) {
        BeepSignal(eSignalError);
        return false;
      }
    }
  } else {
    if (_mode != eFmFoundStations && _mode != eFmFavourites) {
      sdlog_assert_failed(".\\cFmPlayer", 321, "_mode == 1 || _mode == 2");
      // The old number still guides the lookup, while the cleared field makes the station found
      // count as a change.
      const int oldNumber = _number;
      _mode = eFmFoundStations;
      _number = 0;
      frequency = settings->load_freq(_mode, oldNumber, number, direction);
    } else {
      frequency = settings->load_freq(_mode, _number, number, direction);
    }
  }
  if (number == 0 || !fmFrequencyValid(frequency)) {
    SayMessageOrSignal("MSGID_NOT_PROGRAMMED", false);
    return false;
  }
  // Landing on the same number and frequency is no move and gives the error signal. The same
  // number with another frequency does count: after fine tuning, this brings back the stored
  // frequency.
  if (number == _number) {
    if (frequency == _freq) {
      BeepSignal(eSignalError);
      return false;
    }
    _freq = frequency;
  } else {
    _freq = frequency;
    _number = number;
    settings->setInt("freq_tunned", 0, false);
  }
  updatePosition();
  return true;
}

bool cFmPlayer::setStation(int number, int frequency)
{
  // Tested before either field is written, so a refusal keeps the current station whole. Success
  // only sets the fields; hearing the station still takes applyTuning.
  if (!fmFrequencyValid(frequency)) {
    SayMessageOrSignal("MSGID_NOT_PROGRAMMED", false);
    return false;
  }
  _freq = frequency;
  _number = number;
  settings->setInt("freq_tunned", 0, false);
  updatePosition();
  return true;
}

void cFmPlayer::seek(bool up)
{
  const int frequency = board->fmradioSeek(up);
  if (frequency != 0) {
    _freq = frequency;
    updatePosition();
    return;
  }
  BeepSignal(eSignalError);
  // The failed seek left _freq unchanged, so this tunes back to the station heard before.
  applyTuning();
}
