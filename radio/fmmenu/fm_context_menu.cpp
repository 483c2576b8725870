// The FM player's station menu: its four item lists, the run with the source switched off, and
// the actions on the current station.
#include "radio/fmmenu/fm_menus.h"

#include "app/editors/stredit.h"
#include "app/hooks/voice_label.h"
#include "app/menus/confirm.h"
#include "app/menus/menu_engine.h"
#include "app/menus/settings_params.h"
#include "radio/fm/fm_voice_label.h"
#include "radio/fmmenu/freq_editor.h"
#include "radio/fmplayer/cFmPlayer.h"
#include "radio/fmplayer/fm_band.h"
#include "radio/fmstations/fm_labels.h"
#include "sound/messages/aloud.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/phrase/cComplexPhrase.h"
#include "sound/signals/signals.h"
#include "sound/speech/sound_types.h"
#include "sound/volume/sound_volume.h"
#include "storage/kvradb/cDbStorage.h"

#include <vector>

namespace {

constexpr const char* kHelp = "HLPID_RADIO_MODE";
constexpr const char* kCancelled = "MSGID_CANCELLED_1";

MenuElement action(const char* msgid, MenuPlayFn play)
{
  MenuElement element;
  element.m_type = eMenuAction;
  element.m_msg_on_select = msgid;
  element.m_msg2 = kCancelled;
  element.m_onPressPlayButton = play;
  element.m_help_id = kHelp;
  return element;
}

// Takes the shared equaliser element and gives this copy the cancel message and help topic of the
// station menu.
MenuElement equaliser()
{
  MenuElement element = eq_settings_element();
  element.m_msg2 = kCancelled;
  element.m_help_id = kHelp;
  return element;
}

// The items live as long as the program, because the lists below hold their addresses.
MenuElement g_remove = action("MSGID_STATION_REMOVE", cbOnPressPlayButtonRemoveFmStation);
MenuElement g_createLabel = action("MSGID_CREATE_VLABEL", cbOnPressPlayButtonCreateVoiceLabel);
MenuElement g_changeLabel = action("MSGID_CHANGE_VLABEL", cbOnPressPlayButtonChangeVoiceLabel);
MenuElement g_deleteLabel = action("MSGID_DEL_VLABEL", cbOnPressPlayButtonDeleteVoiceLabel);
MenuElement g_equaliser = equaliser();
MenuElement g_jumpNumber = action("MSGID_JMP_FM_NUM", cbOnPressPlayButtonJumpToNumber);
MenuElement g_jumpFrequency = action("MSGID_JMP_FM_FREQ", cbOnPressPlayButtonJumpToFrequency);

// A labelled station offers change and delete, an unlabelled one create. The closing null marks
// the end of each list, so new items go before it.
MenuElement* g_exactWithLabel[] = {&g_remove,     &g_changeLabel, &g_deleteLabel, &g_equaliser,
                                   &g_jumpNumber, &g_jumpFrequency, nullptr};
MenuElement* g_listWithLabel[] = {&g_remove, &g_changeLabel, &g_deleteLabel, &g_equaliser, &g_jumpNumber, nullptr};
MenuElement* g_exactNoLabel[] = {&g_remove, &g_createLabel, &g_equaliser, &g_jumpNumber, &g_jumpFrequency, nullptr};
MenuElement* g_listNoLabel[] = {&g_remove, &g_createLabel, &g_equaliser, &g_jumpNumber, nullptr};

// Has no children of its own yet; RadioSourceMenu puts in the fitting list before each run.
MenuElement g_fmContextMenu(nullptr, eMenuSubmenu, nullptr, kCancelled, 0, nullptr, nullptr, nullptr, nullptr,
                            nullptr, nullptr, nullptr, kHelp, 0);

// Callbacks run without a menu object work on the single player instance.
cFmPlayer& playerOf(void* object)
{
  return object != nullptr ? *static_cast<cFmPlayer*>(object) : cFmPlayer::getInstance();
}

// "Will be", a pause and the message, in one phrase.
void sayWillBe(const char* msgid)
{
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_WILLBE");
  phrase.appendPause();
  phrase.appendMessage(msgid);
  phrase.flush(eSoundProfileNarrator);
}

// Only an answer of 1 counts as yes; any other result is taken as a refusal.
bool confirmed()
{
  SayMessageOrSignal("MSGID_CONFIRM_PLEASE", false);
  return WaitConfirm() == 1;
}

// Shared by create and change, which differ only in the message spoken. It returns false on every
// path, which closes the menu; the next opening then picks its items by whether a label exists.
bool recordLabel(void* object, const char* msgid)
{
  cFmPlayer& player = playerOf(object);
  sayWillBe(msgid);
  // Read before the prompts, so the file is named after the station that was current when the item
  // was chosen.
  const int list = player._mode;
  const int number = player._number;
  player.sayWhere();
  if (!confirmed()) return false;
  std::string path;
  // A negative result means the recording failed, and the error signal reports it.
  if (record_voice_label(FmVoiceLabelPath(path, list, number)) < 0) BeepSignal(eSignalError);
  return false;
}

}  // namespace

// The returned array is static and shared, so the caller must not free it. The choice holds for
// one opening only, as adding or deleting a label changes it.
MenuElement** fmContextMenuItems(const cFmPlayer& player)
{
  const bool exact = player._mode == eFmExactTuning;
  if (!fmVoiceLabel(player._mode, player._number).empty()) return exact ? g_exactWithLabel : g_listWithLabel;
  return exact ? g_exactNoLabel : g_listNoLabel;
}

// The source is reset before the menu opens, and the value returned by that reset is what brings
// it back once EnterMenu is done. The player goes in as the menu object, which is how the item
// callbacks receive it.
void RadioSourceMenu(cFmPlayer& player)
{
  const int kept = SoundSourceReset();
  g_fmContextMenu.m_children = fmContextMenuItems(player);
  EnterMenu(&g_fmContextMenu, &player, true, kHelp, false);
  SoundSelectSource(kept);
}

bool cbOnPressPlayButtonRemoveFmStation(int, void* object)
{
  // Turned round because true keeps a menu open: a successful removal closes it, a failed one
  // leaves it for another choice.
  return !playerOf(object).removeStation();
}

bool cbOnPressPlayButtonCreateVoiceLabel(int, void* object)
{
  return recordLabel(object, "MSGID_CREATE_VLABEL");
}

bool cbOnPressPlayButtonChangeVoiceLabel(int, void* object)
{
  return recordLabel(object, "MSGID_CHANGE_VLABEL");
}

bool cbOnPressPlayButtonDeleteVoiceLabel(int, void* object)
{
  cFmPlayer& player = playerOf(object);
  const int list = player._mode;
  const int number = player._number;
  player.sayWhere();
  sayWillBe("MSGID_DEL_VLABEL");
  if (!confirmed()) return false;
  // Done is spoken only when the deletion reports success.
  if (fmDeleteVoiceLabel(list, number)) AloudDone();
  return false;
}

// The number typed is a position in the list counted from 1, not the station's own number: typing
// 2 takes stations[1], whatever number that entry carries.
bool cbOnPressPlayButtonJumpToNumber(int, void* object)
{
  cFmPlayer& player = playerOf(object);
  std::vector<FmStationEntry> stations;
  // The second argument is true only for favourites; the other modes share the other list.
  cDbStorageRtm::getInstance()->getFmStationsList(stations, player._mode == eFmFavourites);
  if (stations.empty()) {
    SayMessageOrSignal("MSGID_NO_STATIONS", false);
    return false;
  }
  const unsigned k = stredit_number();
  // Zero stands for empty input, which also keeps k - 1 below from wrapping round.
  if (k == 0) {
    SayMessageOrSignal("MSGID_EMPTY_INPUT", false);
    return false;
  }
  // With five stations 5 is accepted and 6 refused, so the index below stays inside the list.
  if (k > stations.size()) {
    SayMessageOrSignal("MSGID_NONUMBER_REPEATINPUT", true);
    return false;
  }
  AloudWillBe("MSGID_JMP_FM_NUM");
  AloudNumber(static_cast<int>(k), 0);
  const FmStationEntry& station = stations[k - 1];
  // The player moves only after a yes, and the menu closes only if that move succeeded.
  return !(AskConfirm() == 1 && player.setStation(station.number, station.freq));
}

bool cbOnPressPlayButtonJumpToFrequency(int, void* object)
{
  cFmPlayer& player = playerOf(object);
  // The editor works on a copy, so cancelling or timing out leaves the player's frequency alone.
  int frequency = player._freq;
  if (!freq_editor(&frequency)) return true;
  cComplexPhrase phrase(ePhraseKeyStandard);
  phrase.appendMessage("MSGID_WILLBE");
  phrase.appendMessage("MSGID_JMP_FM_FREQ");
  phrase.appendFrequency(frequency);
  phrase.flush(eSoundProfileNarrator);
  // A refusal or a frequency outside the band keeps the menu open, with the player's value still
  // unchanged.
  if (!confirmed() || !fmFrequencyValid(frequency)) return true;
  player._freq = frequency;
  return false;
}
