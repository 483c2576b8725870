// The recording qualities of the settings `voice_quality` (microphone and voice labels) and
// `fm_quality` (line input): bit rate and sample rate of each.
#pragma once

struct sRecordFormat {
  int bitrateKbps;
  int sampleRate;
};

// The stored quality of the source (`fm_quality` for the line input, else `voice_quality`),
// default 1, clamped to 0..2.
int record_quality_setting(bool lineInput);

// The format of a quality (clamped to 0..2) for the source.
sRecordFormat record_format(bool lineInput, int quality);

// Reads the source's quality, logs it as "<caller>: record quality N" and gives its format.
sRecordFormat record_format_logged(bool lineInput, const char* caller);
