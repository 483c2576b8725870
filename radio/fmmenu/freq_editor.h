// The frequency editor: a frequency in 10 kHz units edited by its megahertz or its hundredths
// with the joystick, spoken as it changes, for jumping to a frequency in exact tuning.
#pragma once

// The part the joystick steps.
enum eFreqEditorPart {
  eFreqEditMhz = 0,
  eFreqEditHundredths = 1,
};

// Edits `frequency` (limited to the band first); true with the new value stored on Play, false
// on Stop, a player event or the menu time-out. Each run starts on the megahertz.
bool freq_editor(int* frequency);

// One step of `part` in `direction` (+1 / -1): hundredths wrap inside the megahertz in steps
// of 5, megahertz wrap round the band. False, with the error signal and the value unchanged,
// for a hundredths step at 108.00.
bool freq_editor_step(int& value, int direction, int part);

// Speaks the part's number and, when asked, its unit, in one phrase.
void freq_editor_say(int value, int part, bool sayNumber, bool sayUnit);
