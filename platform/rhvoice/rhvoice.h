// The RHVoice synthesiser library as the program uses it: initialisation over a voice folder
// and the voice parameters. The program never asks it to speak, so no synthesis is offered.
// A folder holds a voice when it has the voice's description file "voice.info".
#pragma once

// Sample rate of the voice, the result of a successful initialisation.
constexpr int RHVOICE_SAMPLE_RATE = 16000;

// Receives synthesised samples; returns 1 to go on, 0 to stop.
using RHVoice_callback = int (*)(const short* samples, int count, void* user);

// Loads the voice from the device folder `voiceFolder` (either separator) and
// prepares the message queue; RHVOICE_SAMPLE_RATE, or 0 for a null folder or callback or a
// folder without a voice. Parameters return to their defaults.
int RHVoice_initialize(const char* voiceFolder, RHVoice_callback callback);

// Releases the voice; the library may be initialised again.
void RHVoice_terminate();

// Voice parameters; rate, pitch and volume are clamped to 0..100.
void RHVoice_set_rate(float rate);
void RHVoice_set_pitch(float pitch);
void RHVoice_set_volume(float volume);

// Selects voice variant 1 or 2; 1 when accepted, 0 for any other value.
int RHVoice_set_variant(int variant);

// The parameters in force.
float RHVoice_get_rate();
float RHVoice_get_pitch();
float RHVoice_get_volume();
int RHVoice_get_variant();
