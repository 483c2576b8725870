// Notes of the chromatic scale played from built-in one-octave waveforms through a
// wave-output ring; the factory test plays them.
#pragma once

// Plays note mod 12 for 200 ms, an octave up for notes of 12 and above; a negative note plays
// nothing. Returns when the note has played.
void PlayNoteTone(int note);
