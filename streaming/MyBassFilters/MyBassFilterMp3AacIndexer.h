// The seek-index filter for compressed audio that BASS decodes but whose download cannot be
// positioned by time (MP3, AAC, Ogg Vorbis, WMA): its worker decodes the download while it
// arrives into a temporary WAV file and indexes every decoded block by the time reached, so
// that playback can start at any time long before the download ends. BASS reads the output
// as the 44-byte WAV header followed by the PCM from the base offset on.
#pragma once

#include "streaming/MyBassFilters/MyBassFilterFileOutput.h"

#include <cstdint>
#include <string>

class MyBassFilterMp3AacIndexer : public MyBassFilterFileOutput {
public:
  static constexpr uint32_t kBlockBytes = 22050;
  static constexpr uint32_t kHeaderBytes = 44;
  // The WAV header's data length while the download decodes: unknown, very large.
  static constexpr uint32_t kUnknownOutputLength = 0x7fffffff;

  MyBassFilterMp3AacIndexer();
  ~MyBassFilterMp3AacIndexer() override;

  // The download's length as announced (0 = unknown; the decoder is then told no length) and
  // the output's PCM length (kUnknownOutputLength until the decoder closes).
  void set_source_lengths(uint32_t download, uint32_t output);
  uint32_t download_length();
  uint32_t output_length();

  uint64_t length_provider() override;
  int64_t read_provider(void* buffer, uint32_t length, uint32_t limit) override;
  bool seek_provider(uint64_t offset) override;
  bool tellg_provider(uint64_t* position) override;

  void self_rewind_provider() override;
  bool prebuffering_completed() override;
  MyBassFilterWorkerResult Worker() override;

  // The WAV header as last built (zeroes before the worker's decoder opened).
  void wav_header(unsigned char out[kHeaderBytes]);

  // The decoder's user-file procedures; the user value is the filter.
  static DWORD CALLBACK BassFileReadProc(void* buffer, DWORD length, void* user);
  static QWORD CALLBACK BassFileLenProc(void* user);
  static BOOL CALLBACK BassFileSeekProc(QWORD offset, void* user);
  static void CALLBACK BassCloseProc(void* user);

protected:
  void self_reset_output() override;
  bool read_allowed() override;
  // The header first while the stream position lies inside it, then the PCM.
  int64_t read_output(void* buffer, uint32_t count) override;

private:
  // The worker's body between creating and freeing the decoder.
  MyBassFilterWorkerResult decode_all();
  // Frees the decoder; BASS calls BassCloseProc meanwhile.
  void free_decoder();
  // One decoded block: 0 to go on, 1 after the last block, -1 when nothing was decoded yet,
  // or a failing worker result.
  int read_bass_data();
  void build_wav_header(DWORD freq, DWORD chans, uint32_t dataLength);
  // Writes the header at 0 and puts the write handle back at the end; lock held.
  bool write_wav_header();
  // Reads `count` bytes at the read handle's position; -1 when the read fails.
  int64_t read_file(void* buffer, uint32_t count);

  unsigned char m_decode_buffer[kBlockBytes];
  HSTREAM m_hDecoder = 0;
  uint64_t m_last_index_time = 0;
  bool m_decoder_closed = false;
  bool m_source_eof = false;
  unsigned char m_wav_header[kHeaderBytes];
  uint32_t m_download_length = 0;
  uint32_t m_output_length = kUnknownOutputLength;
};
