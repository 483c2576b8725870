// What a key or a headset button means while something plays: the play result that the
// playback object and the document reader share.
#pragma once

// The result of a headset's remote button on a board with Bluetooth; ePlayContinue for none,
// another button or another board.
int play_remote_button_result();

// The play result of a navigation or control key; ePlayContinue for a key without one.
int play_key_result(int key);
