// Recording the device's default input (the microphone or the line input, as the codec routes
// it) into an MP3 file that begins with the device's recording header. Runs on the caller's
// thread until the caller's continue callback says stop; Play pauses and resumes, and the LED
// blinks once a second meanwhile.
#pragma once

#include <cstdint>
#include <string>

// Called once per pass of the recording loop with the samples per channel encoded so far;
// nonzero to go on.
using UmpContinueFn = int (*)(void* context, uint64_t samplesEncoded);

enum eUmpRecordResult : int {
  eUmpRecordOk = 0,
  eUmpRecordWriteError = 1,   // a sample fetch or a write failed; the file holds what was written
  eUmpRecordSetupFailed = 2,  // no memory, no encoder for the format, or the input did not start
  eUmpRecordFileError = 3,    // the output file could not be created
  eUmpRecordNoMedium = 4,     // the output medium is not there
};

// Records into the Windows-1251 device path: a mono source (the microphone) gets the fixed
// gain of `mic_gain` or the AGC and is encoded as two equal channels; a stereo source (the line
// input) is encoded as it comes. The encoder always writes two channels.
int UMP_RecordFromDefaultInput(const std::string& path, bool monoSource, int bitrateKbps, int sampleRate,
                               UmpContinueFn continueFn, void* context);
