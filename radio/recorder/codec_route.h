// The codec's recording route around a recording: the microphone or the line input passed
// through, and the default state restored afterwards (line-in as the record input, no
// pass-through, the player's sound source).
#pragma once

// Pass-through off, the microphone as the record input.
void codec_route_microphone();

// The line input passed through to the outputs (and recorded).
void codec_route_line_input();

// Pushes the volume registers again, pass-through off, line-in as the record input, the sound
// source back to the player. `again` repeats pass-through off and the sound source, as the
// record key and the editor's recording end.
void codec_route_restore(bool again);
