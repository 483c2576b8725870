// The WAV files of the capture back end. Each file is held by at most one open device and
// keeps the PCM format of its first writer; successive devices append. A device that finds
// FILE held or of another format takes the first "FILE.N.wav" that is free and of its format.
#pragma once

#include <cstdio>
#include <string>

#include "platform/audio/audio.h"
#include "platform/audio/iWavePort.h"

class cCaptureFile : public iWavePort {
public:
  // Takes the file for `basePath` that fits `format` as described above; ok() tells whether
  // it could be opened.
  cCaptureFile(const std::string& basePath, const WAVEFORMATEX& format);

  // Releases the file for the next device; what was written stays.
  ~cCaptureFile() override;

  cCaptureFile(const cCaptureFile&) = delete;
  cCaptureFile& operator=(const cCaptureFile&) = delete;

  // True when the file is open for writing.
  bool ok() const { return m_file != nullptr; }

  // The host path written to.
  const std::string& path() const { return m_path; }

  bool paced() const override { return true; }

  // Appends the bytes and rewrites the header's lengths, so the file is complete at all times.
  void transfer(uint8_t* data, size_t bytes) override;

private:
  std::string m_path;
  WAVEFORMATEX m_format{};
  std::FILE* m_file = nullptr;
  uint32_t m_dataBytes = 0;
};

// The name of capture slot `n` of `basePath`: the base itself for 0, else "stem.N.ext".
std::string capture_slot_path(const std::string& basePath, unsigned n);
