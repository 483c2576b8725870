// The radio's menus: the FM player's station menu (ContextMenu in the radio), the FM settings
// items of the settings menu, the internet radio's context menu, and the callbacks behind
// their items. Callbacks get the menu's object (the FM player, or the internet radio) and
// return nonzero to keep the menu open.
#pragma once

#include "app/menus/MenuElement.h"

class cFmPlayer;

// Runs the station menu of the player's current station with the line-input pass-through off,
// restoring the sound source afterwards.
void RadioSourceMenu(cFmPlayer& player);

// The station menu's children for the player's list and station, null-terminated: the
// remove, voice-label, equaliser and jump items (jump to a frequency only in exact tuning).
MenuElement** fmContextMenuItems(const cFmPlayer& player);

// The internet radio's context menu (stream quality, remove station), for its key loop.
MenuElement* inetRadioContextMenu();

// Fills the callbacks of the FM settings items in the settings menu.
void fmInstallSettingsMenu();

bool cbOnPressPlayButtonRemoveFmStation(int context, void* object);
bool cbOnPressPlayButtonCreateVoiceLabel(int context, void* object);
bool cbOnPressPlayButtonChangeVoiceLabel(int context, void* object);
bool cbOnPressPlayButtonDeleteVoiceLabel(int context, void* object);
bool cbOnPressPlayButtonJumpToNumber(int context, void* object);
bool cbOnPressPlayButtonJumpToFrequency(int context, void* object);
bool cbOnPressPlayButtonScanBand(int context, void* object);
bool cbOnPressPlayButtonSaySensitivity(int context, void* object);
void cbOnStepDownSensitivity(int context, void* object);
void cbOnStepUpSensitivity(int context, void* object);
bool cbOnPressPlayButtonDeleteAllFavorites(int context, void* object);
bool cbOnPressPlayButtonSayQuality(int context, void* object);
void cbOnStepUpQuality(int context, void* object);
void cbOnStepDownQuality(int context, void* object);
bool cbOnPressPlayButtonRemoveInetStation(int context, void* object);
