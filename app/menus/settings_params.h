// The list parameters of the settings menu: for each settings key a say callback (Play speaks
// the current value) and step callbacks (JoystickUp, JoystickDown) that store the new value
// and speak it. Values outside a range are brought back into it by the first step.
#pragma once

#include "app/menus/MenuElement.h"

enum eSettingParam {
  eParamSleepAfter,
  eParamRateAloud,
  eParamRateSynth,
  eParamPlayRate,  // "rate_books" with context 0, "rate_mp3" with context 0x2000
  eParamRelNarrVol,
  eParamRelSynthVol,
  eParamRelSignalsVol,
  eParamPitch,
  eParamRewindOnResume,
  eParamLongOperMethod,
  eParamSkipSym,
  eParamKbClicks,
  eParamFastRewind,
  eParamSpellDaisyHeadings,
  eParamControlMode,
  eParamAloudScheme,
  eParamKeepVolume,
  eParamNarratorSelect,
  eParamCount
};

// The item context that selects "rate_mp3" for the shared playback-rate callbacks.
constexpr int SETTINGS_CTX_RATE_MP3 = 0x2000;

// Speaks the parameter's current value; true, so that the menu stays.
bool settings_param_say(eSettingParam param, int context);

// One step up (+1) or down (-1), then speaks the value.
void settings_param_step(eSettingParam param, int context, int direction);

// A list item (type 1) with the parameter's three callbacks.
MenuElement settings_param_element(const char* msgid, eSettingParam param, int context = 0);

// The equaliser's list item "MSGID_EQ_SETTINGS", shared by the settings menu and the book menus.
MenuElement eq_settings_element();
