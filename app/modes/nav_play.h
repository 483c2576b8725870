// Running the chosen play mode from standby: the mode's keyboard-help context is held while
// its entry runs, and the entry builds the mode's object, runs its loop and returns to standby.
#pragma once

// Runs the mode of "play_mode"; start is 0 for Play, 1 for JoystickRight.
void nav_play(int start);

// The mode entries, each given the start flag.
void nav_talking_books(int start);
void nav_player(int start);
void nav_radio(int start);
void nav_text_files(int start);
void nav_daisy_books(int start);
void nav_inet(int start);

// The settings menu from standby, with its keyboard-help context; flushes the settings after.
void NavSettings();
