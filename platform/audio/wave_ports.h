// The back ends behind the wave devices, chosen from the environment at each open:
// VOCAMOR_AUDIO = "portaudio" | "null" | "capture:FILE" for output (unset: the sound card
// when the host has one, else null), VOCAMOR_AUDIO_IN = a WAV file for input.
#pragma once

#include <memory>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/iWavePort.h"

// The output back end for a device of `format`; a sound card or capture file that cannot be
// opened falls back to null (logged), so an open never fails for lack of hardware.
std::unique_ptr<iWavePort> open_output_port(const WAVEFORMATEX& format);

// The input source for a device of `format`: the WAV file, the sound card, or silence.
std::unique_ptr<iWavePort> open_input_port(const WAVEFORMATEX& format);

// "portaudio", "null" or "capture", as open_output_port would choose now.
std::string wave_output_backend_name();
