// The FM settings of the settings menu: the band scan, the tuner's sensitivity and the removal
// of every favourite.
#include "radio/fmmenu/fm_menus.h"

#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/menus/settings_menu.h"
#include "app/settings/cSettingsRuntime.h"
#include "radio/fmplayer/cFmPlayer.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "storage/kvradb/cCompexDbWrapper.h"
#include "storage/win32any/cRecursiveDelete.h"

#include <algorithm>

namespace {

constexpr const char* kSensitivity = "antenna_s";

// Defaults to 1 when nothing is stored. The clamp matters because the result indexes the three
// names in saySensitivity: a stored 7 is read as 2.
int sensitivity()
{
  return std::clamp(cSettingsRuntime::getInstance(true)->getInt(kSensitivity, 1), 0, 2);
}

void saySensitivity()
{
  static constexpr const char* kNames[] = {"MSGID_LOW_F", "MSGID_MIDDLE_F", "MSGID_HIGH_F"};
  SayMessageOrSignal(kNames[sensitivity()], true);
}

// Stores first, since saySensitivity reads the setting back to speak it.
void storeSensitivity(int value)
{
  cSettingsRuntime::getInstance(true)->setInt(kSensitivity, value, true);
  saySensitivity();
}

// An item that cannot be found is logged and skipped, so the others still get their callbacks.
void fill(const char* msgid, void (*fillIn)(MenuElement&))
{
  MenuElement* element = settings_menu_item(msgid);
  if (element == nullptr) {
    sdlog_error("%s: no item %s in the settings menu", "fmInstallSettingsMenu", msgid);
    return;
  }
  fillIn(*element);
}

}  // namespace

bool cbOnPressPlayButtonScanBand(int, void*)
{
  cFmPlayer::getInstance().askScanBand();
  return true;
}

bool cbOnPressPlayButtonSaySensitivity(int, void*)
{
  saySensitivity();
  return true;
}

void cbOnStepDownSensitivity(int, void*)
{
  const int value = cSettingsRuntime::getInstance(true)->getInt(kSensitivity, 1);
  // Works on the stored value but ends where the clamped one would: a stored 5 counts as 2 and
  // goes to 1, and 0 stays 0 with no wrap.
  storeSensitivity(value > 2 ? 1 : std::max(value - 1, 0));
}

void cbOnStepUpSensitivity(int, void*)
{
  const int value = cSettingsRuntime::getInstance(true)->getInt(kSensitivity, 1);
  // Mirrors the step down: a stored -3 counts as 0 and goes to 1, and 2 stays 2.
  storeSensitivity(value < 0 ? 1 : std::min(value + 1, 2));
}

bool cbOnPressPlayButtonDeleteAllFavorites(int, void*)
{
  if (AskConfirmWillBe("MSGID_DELETE_ALL_FAV") != 1) return true;
  // The database goes first; if it fails, the label files are left untouched and the menu closes.
  if (!cCompexDbWrapper::getInstance()->execute("DELETE FROM [fav_stations]", "cbOnPressPlayButtonDeleteAllFavorites"))
    return false;
  cRecursiveDelete labels(true);
  // This is the folder FmVoiceLabelPath uses for list 2, so the two must change together.
  if (labels.Delete("/Internal Card/RUNTIME/FMRADIO/LABELS/FAV", true, 1)) AloudDone();
  return true;
}

// The settings menu must already hold these items, because they are looked up by message and
// filled in place.
void fmInstallSettingsMenu()
{
  fill("MSGID_SCAN_BAND", [](MenuElement& e) { e.m_onPressPlayButton = cbOnPressPlayButtonScanBand; });
  fill("MSGID_SENSETIVITY", [](MenuElement& e) {
    e.m_onUp = cbOnStepUpSensitivity;
    e.m_onDown = cbOnStepDownSensitivity;
    e.m_onPressPlayButton = cbOnPressPlayButtonSaySensitivity;
  });
  fill("MSGID_DELETE_ALL_FAV", [](MenuElement& e) { e.m_onPressPlayButton = cbOnPressPlayButtonDeleteAllFavorites; });
}
