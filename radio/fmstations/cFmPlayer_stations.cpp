// The player's station lists: restoring and saving the current station, the band scan into
// the found list, favourites saved under a chosen number, and removal of a station.
#include "radio/fmplayer/cFmPlayer.h"

#include "app/bridge/cBoardCtl.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/fmplayer/fm_band.h"
#include "radio/fmstations/fm_labels.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/numbers/gender.h"
#include "sound/signals/signals.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/kvradb/db_stored.h"
#include "storage/win32any/cRecursiveDelete.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr int kMaxIndex = 1000;
constexpr int kScanCapacity = 120;
constexpr int kLedScanning = 2;
constexpr int kLedOn = 1;
constexpr const char* kFoundLabels = "/Internal Card/RUNTIME/FMRADIO/LABELS/FOUND";

const char* indexKey(int list)
{
  return list == eFmFavourites ? "fm_fav_idx" : "fm_found_idx";
}

int storedIndex(cSettingsRuntime& settings, int list)
{
  return std::clamp(settings.getInt(indexKey(list), 0), 0, kMaxIndex);
}

// Writes the scanned stations as the whole found list, numbered from 1, in one statement.
bool storeFoundList(const unsigned short* frequencies, int count)
{
  static constexpr const char* kName = "cFmPlayer::ScanWholeBandAndSave";
  cCompexDbWrapper* database = cCompexDbWrapper::getInstance();
  if (!database->execute("DELETE FROM [found_stations]", kName)) return false;
  sdlog_message("Found %d FM stations", count);
  std::string sql = "INSERT INTO [found_stations] (number, freq) VALUES ";
  for (int i = 0; i < count; ++i) {
    sdlog_message("freq %d.%2u", frequencies[i] / 100, static_cast<unsigned>(frequencies[i] % 100));
    char row[32];
    std::snprintf(row, sizeof row, "%s(%d,%d)", i == 0 ? "" : ",", i + 1, static_cast<int>(frequencies[i]));
    sql += row;
  }
  return database->execute(sql, kName);
}

}  // namespace

bool cFmPlayer::loadCurrentStation()
{
  const int list = _mode;
  int index = storedIndex(*settings, list);
  int frequency = 0;
  int number = 0;
  if (index > 0) {
    frequency = settings->load_freq(list, index, number, 0);
    if (frequency == 0 && list != eFmFavourites) frequency = settings->load_freq(list, 0, number, 0);
  } else {
    frequency = settings->load_freq(list, 0, number, 1);
    if (number > 0 && frequency != 0) settings->setInt(indexKey(list), number, false);
  }
  if (frequency == 0 && list != eFmFavourites) {
    if (!askScanBand()) return false;
    index = storedIndex(*settings, eFmFoundStations);
    number = 0;
    frequency = index == 0 ? 0 : settings->load_freq(_mode, index, number, 0);
  }
  _freq = frequency;
  _number = number;
  updatePosition();
  return frequency != 0;
}

bool cFmPlayer::moveAfterRemoval()
{
  if (_mode != eFmExactTuning) return goNextStation(1) || goNextStation(-1);
  // Exact tuning keeps its found-list number while stepping, and leaving would store the
  // removed station again under it: move to a neighbour of the found list instead.
  for (const int direction : {1, -1}) {
    int number = 0;
    const int frequency = settings->load_freq(eFmFoundStations, _number, number, direction);
    if (number != 0 && number != _number && fmFrequencyValid(frequency)) return setStation(number, frequency);
  }
  return false;
}

void cFmPlayer::saveState(bool force)
{
  if (_navMode && !force) return;
  // A failed tune leaves no frequency; storing 0 would delete the station's row, so only the
  // sub-function and the index are kept then.
  settings->save_subfunc(_mode, _number, fmFrequencyValid(_freq) ? _freq : -1);
}

int cFmPlayer::ScanWholeBandAndSave()
{
  const bool wasOn = _tunerOn != 0;
  if (!wasOn && !_init()) return -1;
  unsigned short frequencies[kScanCapacity] = {};
  cBoardCtl::request("cFmPlayer::ScanWholeBandAndSave", eFunc_user_setled, kLedScanning);
  board->fmradioSetfreq(FM_BAND_LOW);
  const int count = std::min(board->fmradioScan(frequencies, kScanCapacity), kScanCapacity);
  cBoardCtl::request("cFmPlayer::ScanWholeBandAndSave", eFunc_user_setled, kLedOn);
  if (count > 0) {
    _number = 0;
    storeFoundList(frequencies, count);
    _freq = frequencies[0];
    _number = 1;
    _mode = eFmFoundStations;
    updatePosition();
    settings->save_subfunc(eFmFoundStations, 1, frequencies[0]);
    SoundSourceReset();
    // "Saved" is said of what is on the card.
    cSettingsRuntime::getInstance(false);
    db_wait_stored_on_card("cFmPlayer::ScanWholeBandAndSave");
    SayMessageOrSignal("MSGID_SETTINGS_SAVED", false);
  }
  if (!wasOn && _tunerOn) _deinit();
  return count;
}

bool cFmPlayer::askScanBand()
{
  if (AskConfirmWillBe("MSGID_SCAN_BAND") != 1) return false;
  SayMessageOrSignal("MSGID_SCAN_BAND", false);
  SayMessageOrSignal("MSGID_BEGINED", false);
  const int count = ScanWholeBandAndSave();
  SayMessageOrSignal("MSGID_SCAN_BAND", false);
  if (count < 1) {
    SayMessageOrSignal("MSGID_NO_STATIONS", false);
    return false;
  }
  // The numbers have changed, so the found list's labels no longer belong to their stations.
  cRecursiveDelete labels(true);
  if (labels.Delete(kFoundLabels, false, 1)) {
    static constexpr const char* kPlural[] = {"MSGID_STATIONS_1", "MSGID_STATIONS_2", "MSGID_STATIONS_3"};
    SayMessageOrSignal("MSGID_ENDED", true);
    AloudNumber(count, eGenderFeminine);
    SayMessageOrSignal(kPlural[AloudPluralForm(static_cast<uint64_t>(count))], true);
  }
  return true;
}

void cFmPlayer::saveFavourite()
{
  const int kept = SoundSourceReset();
  if (_mode == eFmInternet || _freq == 0) {
    SoundSelectSource(kept);
    BeepSignal(eSignalError);
    return;
  }
  const int proposal = settings->getMax32("number", "fav_stations") + 1;
  SayMessageOrSignal("MSGID_SAVE_FAV", false);
  AloudNumber(proposal, eGenderMasculine);
  int chosen = 0;
  if (AskConfirmNumber(std::clamp(proposal, 1, kMaxIndex), &chosen) == 1) {
    settings->save_subfunc(eFmFavourites, chosen, _freq);
    // The favourite was stored under the favourites' keys; the player stays on its own list.
    settings->setInt("fm_subfunc", _mode, false);
    AloudDone();
    sayStation(false);
  }
  SoundSelectSource(kept);
}

bool cFmPlayer::removeStation()
{
  int number = 0;
  settings->load_freq(_mode, _number, number, 0);
  if (_number == 0 || number != _number) {
    if (_mode == eFmFavourites) {
      SayMessageOrSignal("MSGID_FAV_STATION", false);
      if (_number != 0) AloudNumber(_number, eGenderMasculine);
    } else {
      SayMessageOrSignal("MSGID_STATIONS_1", false);
    }
    SayMessageOrSignal("MSGID_NOT_FOUND_FEMALE", false);
    return false;
  }
  if (_mode == eFmFavourites) {
    AloudWillBe("MSGID_FAV_REMOVE");
    AloudNumber(_number, eGenderMasculine);
  } else {
    AloudWillBe("MSGID_STATION_REMOVE");
  }
  sayStation(false);
  if (AskConfirm() != 1) return false;
  if (!fmDeleteVoiceLabel(_mode, _number)) return false;
  settings->deleteFmStation(_mode, _number);
  SayMessageOrSignal("MSGID_STATION_REMOVED", true);
  if (!moveAfterRemoval()) {
    _navMode = 1;
    _freq = 0;
    _number = 0;
    updatePosition();
  }
  return true;
}
