/*
 * Turns compressed audio from the parent filter into a growing WAV file with a time index over it.
 * Worker runs decode_all, which opens a BASS decoder fed by the static callbacks and calls
 * read_bass_data block by block until the end, a stop or an error; closing the decoder then
 * settles the output length. Readers use the same file through a handle of their own, and their
 * stream positions count from m_base_offset, with the header served in front. The filter lock
 * guards the positions, lengths and header that both sides use, and it is not held while BASS
 * decodes.
 */
#include "streaming/MyBassFilters/MyBassFilterMp3AacIndexer.h"

#include "app/text/text_format.h"
#include "app/win32any/win_handles.h"
#include "platform/wince/events.h"
#include "platform/wince/lasterror.h"
#include "platform/wince/waits.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// A block that brought nothing yet (the decoder stalls) is retried after this pause.
constexpr DWORD kStallPauseMs = 10;

void put16(unsigned char* at, uint32_t value)
{
  at[0] = static_cast<unsigned char>(value);
  at[1] = static_cast<unsigned char>(value >> 8);
}

// Low half first, whatever the machine's byte order: 0x7fffffff is stored as FF FF FF 7F.
void put32(unsigned char* at, uint32_t value)
{
  put16(at, value);
  put16(at + 2, value >> 16);
}

}  // namespace

MyBassFilterMp3AacIndexer::MyBassFilterMp3AacIndexer()
    : MyBassFilterFileOutput("indexer", "MyBassFilterMp3AacIndexer", true)
{
  std::memset(m_decode_buffer, 0, sizeof(m_decode_buffer));
  std::memset(m_wav_header, 0, sizeof(m_wav_header));
  index_reset(1000);
}

MyBassFilterMp3AacIndexer::~MyBassFilterMp3AacIndexer()
{
  // The worker calls this object's Worker and procedures: it must end before they go.
  wait_worker(true, INFINITE);
}

// The output length given here holds until BassCloseProc overwrites it with the figure known when
// the decoder closes.
void MyBassFilterMp3AacIndexer::set_source_lengths(uint32_t download, uint32_t output)
{
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::set_source_lengths");
  m_download_length = download;
  m_output_length = output;
  set_source_length(download);
}

uint32_t MyBassFilterMp3AacIndexer::download_length()
{
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::download_length");
  return m_download_length;
}

uint32_t MyBassFilterMp3AacIndexer::output_length()
{
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::output_length");
  return m_output_length;
}

uint64_t MyBassFilterMp3AacIndexer::length_provider()
{
  return output_length();
}

// Copies under the lock because the worker builds m_wav_header in place, field by field; `out`
// must have room for 44 bytes.
void MyBassFilterMp3AacIndexer::wav_header(unsigned char out[kHeaderBytes])
{
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::wav_header");
  std::memcpy(out, m_wav_header, kHeaderBytes);
}

// Tells a failed read (-1) from the end of the file (0 or a short count). read_output relies on
// this: a short header is an error, short PCM is simply what there is.
int64_t MyBassFilterMp3AacIndexer::read_file(void* buffer, uint32_t count)
{
  DWORD got = 0;
  if (count == 0) return 0;
  if (!win_read_file(m_read_handle, buffer, count, &got)) return -1;
  return got;
}

// An empty request is answered before the base class takes over, so it gives 0 even without a read
// handle.
int64_t MyBassFilterMp3AacIndexer::read_provider(void* buffer, uint32_t length, uint32_t limit)
{
  if (limit == 0 && length == 0) return 0;
  return MyBassFilterFileOutput::read_provider(buffer, length, limit);
}

// The position can lie before the base after self_rewind_provider has set it to 0. Reading then
// would make the unsigned subtraction of the base in read_output wrap round.
bool MyBassFilterMp3AacIndexer::read_allowed()
{
  if (m_read_position < m_base_offset) {
    log_message(1, "%s: Internal error, was it prebuffered??", "MyBassFilterMp3AacIndexer::read_provider");
    return false;
  }
  return m_read_handle != INVALID_HANDLE_VALUE;
}

// The header lives at file offset 0 whatever the base is, so the first 44 stream bytes come from
// there and stand in for the 44 file bytes at the base. With a base of 100000 and a request for
// 100 bytes, 44 come from offset 0, the position becomes 100044, and after a seek to it 56 bytes
// of PCM follow.
int64_t MyBassFilterMp3AacIndexer::read_output(void* buffer, uint32_t amount)
{
  static const char* const kName = "MyBassFilterMp3AacIndexer::read_provider";
  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t header = 0;
  const uint64_t streamPosition = m_read_position - m_base_offset;
  if (streamPosition < kHeaderBytes) {
    log_message(5, "%s: transfer  RIFF header", kName);
    if (!win_seek_file(m_read_handle, static_cast<int64_t>(streamPosition), FILE_BEGIN, nullptr)) {
      log_message(1, "%s: cu_SetFilePointer error for RIFF header", kName);
      return -1;
    }
    header = std::min<uint32_t>(kHeaderBytes - static_cast<uint32_t>(streamPosition), amount);
    if (read_file(out, header) != header) {
      log_message(1, "%s: cu_ReadFile error for RIFF header", kName);
      return -1;
    }
    m_read_position += header;
    // The handle moves on to the PCM only once the header is complete. A first request for 20
    // bytes ends inside it and reads no PCM; the next call seeks to offset 20 by itself.
    if (m_read_position - m_base_offset == kHeaderBytes) {
      uint64_t reached = 0;
      if (!win_seek_file(m_read_handle, static_cast<int64_t>(m_read_position), FILE_BEGIN, &reached)) {
        log_message(1, "%s: cu_SetFilePointer error for PCM data", kName);
        return -1;
      }
      if (reached != m_read_position) {
        log_message(1, "%s: cu_SetFilePointer for PCM data: new offset failed", kName);
        return -1;
      }
    }
  }
  const int64_t got = read_file(out + header, amount - header);
  if (got < 0) return -1;
  m_read_position += static_cast<uint64_t>(got);
  return header + got;
}

// Offsets are relative to the base. With a base of 1000 and a read position of 5000, offset 3000
// goes back to file position 4000, while offset 4500 means 5500 and is refused. For a target
// inside the header, read_output later seeks to the header bytes itself.
bool MyBassFilterMp3AacIndexer::seek_provider(uint64_t offset)
{
  static const char* const kName = "MyBassFilterMp3AacIndexer::seek_provider";
  cFilterLock guard(*this, kName);
  const uint64_t target = offset + m_base_offset;
  // The WAV file can be read again, not ahead of what was read.
  if (target > m_read_position) {
    log_message(1, "%s: Internal error, was it prebuffered??", kName);
    return false;
  }
  if (target == m_read_position) return true;
  if (!win_seek_file(m_read_handle, static_cast<int64_t>(target), FILE_BEGIN, nullptr)) {
    log_message(1, "%s: cu_SetFilePointer %llu failed, win32 error %u", kName,
                static_cast<unsigned long long>(target), static_cast<unsigned>(GetLastError()));
    return false;
  }
  m_read_position = target;
  log_message(5, "%s: new desired_file_offset %llu, m_read_position %llu, ", kName, static_cast<unsigned long long>(target),
              static_cast<unsigned long long>(m_read_position));
  return true;
}

// Reports on the scale that seek_provider takes, so the value can be handed back to it.
bool MyBassFilterMp3AacIndexer::tellg_provider(uint64_t* position)
{
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::tellg_provider");
  if (m_read_handle == INVALID_HANDLE_VALUE || m_read_position < m_base_offset) return false;
  *position = m_read_position - m_base_offset;
  return true;
}

void MyBassFilterMp3AacIndexer::self_reset_output()
{
  std::memset(m_wav_header, 0, sizeof(m_wav_header));
  index_reset(1000);
}

// Goes to file position 0, not to the base: with a base above 0, reads and tellg_provider fail
// until prebuffering_completed has run.
void MyBassFilterMp3AacIndexer::self_rewind_provider()
{
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::self_rewind_provider");
  m_read_position = 0;
  if (m_read_handle != INVALID_HANDLE_VALUE) win_seek_file(m_read_handle, 0, FILE_BEGIN, nullptr);
}

// Makes the base offset stream position 0, so the base must be set before this call; the next read
// starts with the header.
bool MyBassFilterMp3AacIndexer::prebuffering_completed()
{
  log_message(5, "%s: Prebuffering completed", "MyBassFilterMp3AacIndexer::prebuffering_completed");
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::prebuffering_completed");
  if (m_read_handle != INVALID_HANDLE_VALUE) win_seek_file(m_read_handle, static_cast<int64_t>(m_base_offset), FILE_BEGIN, nullptr);
  m_read_position = m_base_offset;
  return true;
}

// Describes 16-bit PCM, which the decoder delivers because it is opened without a float or 8-bit
// flag. For 44100 Hz stereo the byte rate is 44100 * 2 * 2 = 176400 and one frame takes 4 bytes.
void MyBassFilterMp3AacIndexer::build_wav_header(DWORD freq, DWORD chans, uint32_t dataLength)
{
  unsigned char* h = m_wav_header;
  std::memcpy(h, "RIFF", 4);
  // The RIFF size leaves out its own first 8 bytes, hence 44 - 8 = 36 plus the data. For
  // kUnknownOutputLength that is 0x80000023, which still fits 32 unsigned bits.
  put32(h + 4, dataLength + 36);
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  put32(h + 16, 16);
  put16(h + 20, 1);
  put16(h + 22, chans);
  put32(h + 24, freq);
  put32(h + 28, freq * chans * 2);
  put16(h + 32, chans * 2);
  put16(h + 34, 16);
  std::memcpy(h + 36, "data", 4);
  put32(h + 40, dataLength);
}

// m_bytes_written serves as the end of the file here, which is why decode_all starts it at 44:
// with 0 the handle would be left standing on the header.
bool MyBassFilterMp3AacIndexer::write_wav_header()
{
  DWORD written = 0;
  return win_seek_file(m_write_handle, 0, FILE_BEGIN, nullptr) &&
         win_write_file(m_write_handle, m_wav_header, kHeaderBytes, &written) && written == kHeaderBytes &&
         win_seek_file(m_write_handle, static_cast<int64_t>(m_bytes_written), FILE_BEGIN, nullptr);
}

int MyBassFilterMp3AacIndexer::read_bass_data()
{
  static const char* const kName = "MyBassFilterMp3AacIndexer::read_bass_data";
  // Decoding may wait for the download inside the parent's read: it runs without the lock, so
  // readers of what is already written never wait for the network.
  const DWORD got = BASS_ChannelGetData(m_hDecoder, m_decode_buffer, kBlockBytes);
  uint32_t size = 0;
  bool last = false;
  if (got == static_cast<DWORD>(-1)) {
    const int error = BASS_ErrorGetCode();
    if (error != BASS_ERROR_ENDED) {
      log_message(1, "%s: BASS_ChannelGetData error %d", kName, error);
      return eResultErrorBadInputData;
    }
    log_message(5, "%s: BASS_ERROR_ENDED", kName);
    last = true;
  } else {
    size = std::min<uint32_t>(got, kBlockBytes);
  }

  cFilterLock guard(*this, kName);
  if (size > 0) {
    DWORD written = 0;
    if (!append_output(m_decode_buffer, size, &written)) return eResultErrorWriteFailed;
  } else {
    // Zero bytes have two meanings. Once the parent has reported its end they finish the run;
    // before that they are a stall, unless BASS itself said the channel ended, in which case a
    // last index entry of size 0 is still added.
    if (m_source_eof) {
      log_message(5, "%s: BASS returned 0 after source EOF, finish", kName);
      return eResultFinished;
    }
    // Nothing decoded yet: nothing to index, and the worker pauses before trying again.
    if (!last) return -1;
  }
  // The time comes from all bytes written, header included: at 44100 Hz stereo the first full
  // block gives 22094 / 176400 s, so 125 ms, and the second 44144 / 176400 s, so 250 ms with a
  // duration of 125.
  const double seconds = BASS_ChannelBytes2Seconds(m_hDecoder, m_bytes_written);
  // The max turns the negative value BASS returns on an error into 0, and the small addend keeps a
  // product just under a whole millisecond from being floored to the one before.
  const auto reached = static_cast<uint64_t>(std::floor(std::max(seconds, 0.0) * 1000 + 0.00001));
  index_add(reached, size, static_cast<uint32_t>(reached - std::min(reached, m_last_index_time)));
  m_last_index_time = reached;
  if (!write_wav_header()) return eResultErrorWriteFailed;
  // Signalled last, when the block, its index entry and the header are in place, so whoever reacts
  // to it finds the bytes written.
  index_signal();
  return last ? eResultFinished : 0;
}

// Clears what an earlier run left, then funnels every return of decode_all through
// signal_worker_ended; a path that skipped it would leave readers waiting for the event.
MyBassFilterWorkerResult MyBassFilterMp3AacIndexer::Worker()
{
  m_last_index_time = 0;
  m_decoder_closed = false;
  m_source_eof = false;
  const MyBassFilterWorkerResult result = decode_all();
  signal_worker_ended();
  return result;
}

MyBassFilterWorkerResult MyBassFilterMp3AacIndexer::decode_all()
{
  static const char* const kName = "MyBassFilterMp3AacIndexer::Worker";
  BASS_FILEPROCS procs = {BassCloseProc, BassFileLenProc, BassFileReadProc, BassFileSeekProc};
  // The filter is the user value that the callbacks cast back. They can already run inside this
  // call, while m_hDecoder is not yet set.
  const HSTREAM decoder = BASS_StreamCreateFileUser(STREAMFILE_BUFFER, BASS_STREAM_DECODE, &procs, this);
  if (decoder == 0) {
    log_message(1, "%s: BASS_StreamCreateFileUser error %d", kName, BASS_ErrorGetCode());
    return eResultErrorBadInputData;
  }
  {
    cFilterLock guard(*this, kName);
    m_hDecoder = decoder;
  }
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(decoder, &info) || info.chans == 0 || info.freq == 0) {
    free_decoder();
    return eResultErrorBadInputData;
  }
  // The result is carried out of the locked block so that free_decoder is entered without the
  // lock.
  bool headerWritten;
  {
    cFilterLock guard(*this, kName);
    build_wav_header(info.freq, info.chans, kUnknownOutputLength);
    m_bytes_written = kHeaderBytes;
    headerWritten = write_wav_header();
  }
  if (!headerWritten) {
    free_decoder();
    return eResultErrorWriteFailed;
  }
  log_message(5, "%s: start decofing", kName);

  int result;
  for (;;) {
    if (WaitForSingleObject(m_stop_event, 0) == WAIT_OBJECT_0) {
      log_message(5, "%s: hBreak event", kName);
      result = eResultStopped;
      break;
    }
    if (break_code() != 0) {
      log_message(1, "%s: downloader break", kName);
      result = eResultStopped;
      break;
    }
    result = read_bass_data();
    if (result == 0) continue;
    // Zero means go on and a negative value means try again, so worker results that end the loop
    // must be positive. Pausing on the stop event instead of sleeping lets a stop cut the pause
    // short.
    if (result < 0) {
      WaitForSingleObject(m_stop_event, kStallPauseMs);
      continue;
    }
    log_message(5, "%s: read_bass_data stopped", kName);
    break;
  }
  free_decoder();
  return static_cast<MyBassFilterWorkerResult>(result);
}

// m_hDecoder is cleared only after BASS_StreamFree because BassCloseProc still asks that handle
// for its length.
void MyBassFilterMp3AacIndexer::free_decoder()
{
  // BASS calls BassCloseProc from here, which takes the lock.
  BASS_StreamFree(m_hDecoder);
  cFilterLock guard(*this, "MyBassFilterMp3AacIndexer::free_decoder");
  m_hDecoder = 0;
}

// Only -1 from the parent sets m_source_eof, and this flag is how read_bass_data tells a finished
// source from a stall. It stays set for the rest of the run, so the end is logged once.
DWORD CALLBACK MyBassFilterMp3AacIndexer::BassFileReadProc(void* buffer, DWORD length, void* user)
{
  auto* self = static_cast<MyBassFilterMp3AacIndexer*>(user);
  MyBassFilterBase* parent = self->m_parent;
  const int64_t got = parent ? parent->read_provider(buffer, length, 0) : -1;
  if (got != -1) return static_cast<DWORD>(got);
  if (!self->m_source_eof) {
    uint64_t position = 0;
    const bool hasPosition = parent && parent->tellg_provider(&position);
    const uint64_t parentLength = parent ? parent->length_provider() : 0;
    self->log_message(5, "%s: parent EOF, request=%lu pos=%llu has_pos=%u len=%llu",
                      "MyBassFilterMp3AacIndexer::BassFileReadProc", static_cast<unsigned long>(length),
                      static_cast<unsigned long long>(position), hasPosition ? 1u : 0u,
                      static_cast<unsigned long long>(parentLength));
    self->m_source_eof = true;
  }
  // The buffered file system takes a read of nothing as the end of the file.
  return 0;
}

QWORD CALLBACK MyBassFilterMp3AacIndexer::BassFileLenProc(void* user)
{
  auto* self = static_cast<MyBassFilterMp3AacIndexer*>(user);
  if (self->m_parent) self->m_parent->length_provider();
  // The announced length, 0 when none was: the decoder then treats the length as unknown.
  return self->download_length();
}

BOOL CALLBACK MyBassFilterMp3AacIndexer::BassFileSeekProc(QWORD, void*)
{
  // The download is decoded once, front to back.
  return FALSE;
}

// Puts a final PCM length in place of the provisional one, and length_provider reports it from
// then on. If BASS cannot tell, the header is taken off the bytes written: 1000044 gives 1000000,
// and a run without PCM gives 0. Anything beyond 32 bits is held at 0xffffffff.
void CALLBACK MyBassFilterMp3AacIndexer::BassCloseProc(void* user)
{
  auto* self = static_cast<MyBassFilterMp3AacIndexer*>(user);
  cFilterLock guard(*self, "MyBassFilterMp3AacIndexer::BassCloseProc");
  self->m_decoder_closed = true;
  QWORD length = BASS_ChannelGetLength(self->m_hDecoder, BASS_POS_BYTE);
  // A decoder that never learnt its length leaves what was written as the output.
  if (length == static_cast<QWORD>(-1))
    length = self->m_bytes_written > kHeaderBytes ? self->m_bytes_written - kHeaderBytes : 0;
  self->m_output_length = static_cast<uint32_t>(std::min<QWORD>(length, 0xffffffffu));
}
