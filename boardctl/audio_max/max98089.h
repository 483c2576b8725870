// The MAX98089 audio codec on the shared I2C bus: its init table, recording routing
// (microphone or line-in), the line-in pass-through, output selection, speaker and headphone
// levels, speaker mute, the equaliser, and the thread "boardctl:max" that follows the
// headphone and line-in jacks. Every operation owns the bus for its whole run.
#pragma once

#include <cstdint>

// Makes the jack thread's stop and started events at library load; false (nothing made)
// when the GPIO handle is invalid or an event cannot be made.
bool max_CreateEvents();

// Closes the events of max_CreateEvents at library unload.
void max_CloseEvents();

// Writes the init table and routes the output by the headphone jack; false when the bus
// cannot be taken or the codec ignored the first write twice.
bool max98089CodecInit();

// Init, then starts the jack thread; false when it already runs, init failed or the thread
// could not be made.
bool max_global_init();

// Stops the jack thread when it runs.
void max_global_deinit();

// Reads the revision register, tracing the stage on the debug output; true when the codec
// answered.
bool max_ProbeI2C(const char* stage);

// Whether headphones are plugged; false also when the bus cannot be taken.
bool max_IsPhoneJack();

// Whether a line-in plug is in its socket (its detect pin); false when the bus cannot be taken.
bool max_IsLineInJack();

// Routes recording from the microphone (0) or line-in (1) and remembers the input (other
// values are stored and route nothing); false when the bus cannot be taken.
bool max_SelectRecord(int input);

// Routes the output to headphones or the speaker; a set override keeps the jack thread
// from rerouting on plug changes. False when the bus cannot be taken.
bool max_SelectOutput(bool headphones, bool override);

// Switches the pass-through of the stored recording input; false when the bus cannot be taken.
bool max_SetPassThrough(bool on);

// Speaker levels (each clamped to 31); false when the bus cannot be taken.
bool max_SetVolumeSpk(int first, int second);

// Mutes or unmutes the speaker from the level shadow; nothing when already so.
void max_SetMuteSpk(bool muted);

// Headphone levels (each clamped to 31); false when the bus cannot be taken.
bool max_SetVolumeHP(int first, int second);

// Loads 100 coefficient bytes (50 words, low byte first) when given and switches the
// equalisers; false when the bus cannot be taken.
bool max_SetEq(const uint8_t* coefficients, bool on);

// Takes the codec out of shutdown after a sleep; false when the bus cannot be taken.
bool max_Enable();

// Re-applies the recording input and pass-through last asked for through the exports (line-in
// and off until then) when the event value is 2: the power monitor's restore callback. Other
// values do nothing.
void RestoreAudioRouting(int eventValue);
