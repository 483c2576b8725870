// The record-settings submenu "MSGID_RECORD_PARAMS": the voice and line-input qualities, the
// microphone level and the recording medium, each stepped with the joystick and spoken with
// Play.
#pragma once

// Fills the callbacks of the submenu's items in the settings tree.
void record_settings_menu_install();

// The items' callbacks (context and object are not used).
void RecVoiceQualityUp(int context, void* object);
void RecVoiceQualityDown(int context, void* object);
bool RecVoiceQualityPlay(int context, void* object);
void RecFmQualityUp(int context, void* object);
void RecFmQualityDown(int context, void* object);
bool RecFmQualityPlay(int context, void* object);
void RecMicGainUp(int context, void* object);
void RecMicGainDown(int context, void* object);
bool RecMicGainPlay(int context, void* object);
void RecMediaUp(int context, void* object);
void RecMediaDown(int context, void* object);
bool RecMediaPlay(int context, void* object);
