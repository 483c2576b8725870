// Spoken search input: five seconds from the microphone, reduced to 16 kHz, encoded as FLAC
// and recognised by the speech service, whose answer is one JSON object per line. The three
// files of the last recording stay in the RUNTIME folder of the internal card.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Device paths (Windows-1251) of the last recording.
extern const char kSpeechWavPath[];    // 16 kHz, what is recognised
extern const char kSpeechBeforePath[]; // 48 kHz, as captured
extern const char kSpeechFlacPath[];   // the body of the recognition request

// The recording always lasts this long, whatever a caller asks for.
constexpr int kSpeechRecordMs = 5000;

// Records and recognises; the text (UTF-16) is empty when nothing was recognised, which is
// then spoken as "MSGID_SPEECH_REC_FAILED". `durationMs` is only logged. Main thread.
std::wstring VoiceToText(int durationMs);

// Records and returns the 16 kHz WAV file in standard Base64 with "=" padding; empty when
// recording fails. Nothing is spoken.
std::string VoiceToBase64();

// Records `durationMs` at 48 kHz and writes the 16 kHz WAV to `wavPath` (and the 48 kHz one to
// kSpeechBeforePath); false when recording could not start.
bool recordToWave(const std::string& wavPath, int durationMs);

// The recognised text of a WAV file (converted to FLAC first); empty on any failure.
std::wstring waveToText(const std::string& wavPath);

// 0 when the WAV file became a FLAC file, -1 on failure; `outSampleRate` then the file's rate.
int wavToFlac(const std::string& wavPath, const std::string& flacPath, int& outSampleRate);

// Writes a 44-byte PCM header and the `byteCount` bytes of samples; 0 done, -1 failed.
int writeWavFile(const std::string& path, int sampleRate, int bits, int channels, const void* samples,
                 uint32_t byteCount);

// The fields of a WAV file's first 36 bytes.
struct sWavHeader {
  uint32_t riffId;
  uint32_t riffSize;
  uint32_t waveId;
  uint32_t formatId;
  uint32_t formatSize;
  uint16_t formatTag;
  uint16_t channels;
  uint32_t sampleRate;
  uint32_t byteRate;
  uint16_t blockAlign;
  uint16_t bitsPerSample;
};

// The header of the first 36 bytes at `bytes`; the caller deletes it.
sWavHeader* readWavHeader(const uint8_t* bytes);

// Uploads the FLAC file to the recognition service; true with `transcript` (UTF-8) when a final
// transcript was found.
bool SendAudioToGoogleSpeech(const std::string& flacPath, std::string& transcript);

// The transcript of the recognition answer's lines: the last alternative with a string
// "transcript" and a "confidence" among the results whose "final" is true; false when none.
bool parseSpeechAnswer(const std::string& body, std::string& transcript);

// The whole file as bytes; false when it cannot be opened.
bool ReadAudioFile(const std::string& path, std::vector<uint8_t>& bytes);
