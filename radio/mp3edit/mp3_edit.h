// Frame-exact editing of MP3 recordings without decoding: ranges are cut at frame boundaries
// and the pieces copied byte for byte into a new output file. Each operation reports progress
// through the wait-sound loop and can be cancelled with Stop.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

class SoundLoopThread;

struct Mp3FormatInfo {
  int channels = 0;      // 1 for single channel, else 2
  uint32_t sampleRate = 0;  // Hz
  uint32_t bitRate = 0;     // bit/s
};

class cMp3EditProgress {
public:
  cMp3EditProgress();
  ~cMp3EditProgress();
  cMp3EditProgress(const cMp3EditProgress&) = delete;
  cMp3EditProgress& operator=(const cMp3EditProgress&) = delete;

  // base + done * span / total percent, capped at 100.
  void setProgress(uint64_t done, uint64_t total, int base, int span);
  // Passes the percent to the loop when it changed.
  void setPercent(int percent);
  // Reports 100 and stops the loop; only the first call acts.
  void finish();
  // Whether Stop or a player event waits in the key mailbox; such a key is taken.
  bool cancelled();

  int lastPercent() const { return m_lastPercent; }
  bool started() const { return m_started; }

private:
  std::unique_ptr<SoundLoopThread> m_loop;
  bool m_started = false;
  bool m_finished = false;
  int m_lastPercent = -1;
};

bool getMP3FormatInfo(const char* path, Mp3FormatInfo& info);
bool isMP3FormatSame(const char* file1, const char* file2);
bool getMP3RangePositionsEx(const char* path, float start, float end, uint32_t& startOffset, uint32_t& endOffset,
                            cMp3EditProgress* progress);
bool copyMP3FileRange(FILE* in, FILE* out, uint32_t begin, uint32_t end, cMp3EditProgress* progress,
                      uint64_t total, uint64_t& written, int base, int span, const char* step);
bool replaceMP3Range(const char* source, const char* replacement, const char* output, float start, float end);
bool appendMP3File(const char* source, const char* recorded, const char* output);
bool extractMP3Range(const char* source, const char* output, float start, float end);
