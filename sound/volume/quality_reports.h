// Spoken reports of the recording quality settings: the voice recorder's and the FM radio
// recorder's, each low, medium or high.
#pragma once

// The message id of a quality value, clamped to 0..2 ("MSGID_LOW", "MSGID_LID", "MSGID_HIGH").
const char* quality_message(int quality);

// Says "voice_quality" (never as a signal); returns the phrase's flush result.
int AloudVoiceQuality();

// Says "fm_quality", or plays its signal; returns 0.
int AloudFmQuality();
