// The recorder: voice notes and dictaphone recordings from the microphone, recordings of the
// line input (the FM radio or the line-in jack), recordings for the MP3 editor and short voice
// labels. Everything runs on the main thread and returns when the recording is done.
#pragma once

#include <cstdint>
#include <string>

class cMedia;

// What the continue callbacks of a recording look at.
struct RecordStopContext {
  uint32_t sampleLimit = 0;  // samples per channel after which the recording ends; 0 no limit
  bool holdFlag = false;     // Function+Play still held when the recording was set up
};

// The record key: 0 records the microphone (FuncPlay in the main cycle), 1 the line input (the
// FM radio's record key, called once no key is held). Files the recording and says where.
void StartRecording(int lineInput);

// Records into the medium's "REC.tmp" from the microphone (lineInput 0) or the line input (1);
// `hold` gets whether the recording was a held-key short note. The recording's result code:
// 0 success, 1 encoding or write error, 2 set-up failed, 3 output file error, 4 medium missing.
int try_record_onto_selected_media(const cMedia& medium, int lineInput, bool* hold);

// Records the microphone into the Windows-1251 device path with the format of the recording
// being edited; true when recorded. A failed recording is deleted.
bool RecordForMp3Edit(const std::string& path, int channels, int bitrateKbps, int sampleRate);

// Whether the file at the Windows-1251 device path begins with the device's recording header.
bool IsDeviceRecording(const std::string& path);

// Records a voice label from the microphone (any key ends it) and moves it to the
// Windows-1251 device path `target`; true when the label is in place. This is what the book
// readers reach through the voice-label hook (app/hooks/voice_label.h); the FM radio calls it
// directly.
bool record_voice_label_file(const std::string& target);

// The continue callbacks of the record key and of voice labels: nonzero to go on. `context`
// is a RecordStopContext.
int RecordContinueCheck(void* context, uint64_t samplesEncoded);
int VoiceLabelContinueCheck(void* context, uint64_t samplesEncoded);
