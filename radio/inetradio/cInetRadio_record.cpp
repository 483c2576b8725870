// Recording the playing internet station: a user encoder on the BASS stream hands the decoded
// samples to the buffered MP3 encoder, whose frames go into the record medium's "REC.tmp";
// Stop files it among the radio recordings. A reconnect replaces the stream, and with it the
// encoder, but not the file: the encoder of the new stream goes on writing into it.
#include "radio/inetradio/cInetRadio.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"
#include "app/text/cu_convert.h"
#include "app/text/debug_output.h"
#include "app/win32any/file_io.h"
#include "platform/bass/bass.h"
#include "platform/bass/bassenc.h"
#include "radio/mp3rec/shine_buffered.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "storage/media/record_folders.h"
#include "storage/upkeep/storage_upkeep.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr int kCreateAlways = 2;
constexpr int kBitrates[] = {64, 128, 320};

// The record file and the encoder state are shared by the encoder thread (each block) and the
// main thread (a new stream's set-up, Stop); taken before the encoder's own lock.
std::mutex& recordMutex()
{
  static std::mutex mutex;
  return mutex;
}

void writeRecord(FileDescriptor* file, const uint8_t* bytes, size_t length)
{
  if (file == nullptr || length == 0) return;
  DWORD written = 0;
  // A failed write has been reported by the file layer; the recording goes on.
  f_write(file, bytes, static_cast<DWORD>(length), &written);
}

// Ends the encoder and puts its last frames into the file; under recordMutex.
void flushEncoder(FileDescriptor* file)
{
  std::vector<uint8_t> rest;
  shine_buffered_flush(rest);
  writeRecord(file, rest.data(), rest.size());
}

// An interrupted recording is the user's: it is filed before a new one takes its place. An
// empty one holds nothing worth a record name.
bool fileLeftover(cRecStorage& storage, const std::string& path)
{
  if (!is_regular_file(path, eIoReportQuietMissing, false)) return true;
  uint64_t size = 0;
  if (get_file_size64(path, &size, eIoReportQuietMissing, true) == 1 && size == 0)
    return delete_file(path, eIoReportQuietMissing, true) == 1;
  sdlog_warning("%s: filing the interrupted recording '%s'", "cInetRadio::startRecording", path.c_str());
  return storage.saveRecord(eRecFolderFm);
}

}  // namespace

void cInetRadio::startRecording()
{
  if (_recState != eInetRecNone) return;
  cMedia::_enumMedias(true, true, true, true, true);
  // Told as the other recorders tell it: the low space first, then the failed recording.
  if (get_freespace_state(0, eFreeSpaceRepeatError) < 0) {
    AloudRecError();
    return;
  }
  // The radio lives for the whole run: the medium chosen in the settings since then counts.
  _recStorage = cRecStorage();
  const cMedia& medium = _recStorage.selectRecMedia(_recStorage.getRecMedia());
  const std::string path = medium.getRecTmpPath();
  if (create_dir_tree(path, true, eIoReportAll, true) < 0) return;
  if (!fileLeftover(_recStorage, path)) {
    sdlog_error("%s: '%s' could not be filed, no new recording", "cInetRadio::startRecording", path.c_str());
    return;
  }
  FileDescriptor* file = nullptr;
  if (f_open_a(&file, path.c_str(), kCreateAlways | IO_OPEN_WRITE, eIoReportAll) != 1) return;
  {
    std::lock_guard<std::mutex> lock(recordMutex());
    // An encoder left set up by a recording that never reached Stop must not lend its frames.
    if (shine_buffered_is_setup()) flushEncoder(nullptr);
    _recFile = file;
  }
  _sampleCapacity = 0;
  SayMessageOrSignal("MSGID_RECORD_START", true);
  _recState = eInetRecRecording;
  _init_encoder();
}

void cInetRadio::_init_encoder()
{
  if (_stream == 0) return;
  const int quality = std::clamp(cSettingsRuntime::getInstance(true)->getInt("fm_quality", 1), 0, 2);
  sdlog_message("%s: record quality %d", "cInetRadio::_init_encoder", quality);
  const int bitrate = kBitrates[quality];
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(_stream, &info)) {
    sdlog_error("%s: no channel info, error %d", "cInetRadio::_init_encoder", BASS_ErrorGetCode());
    return;
  }
  const int rate = static_cast<int>(info.freq);
  const int channels = static_cast<int>(info.chans);
  {
    std::lock_guard<std::mutex> lock(recordMutex());
    // A stream of another rate starts a new MP3 stream in the same file, after the old one's
    // last frame.
    if (shine_buffered_is_setup() && !shine_buffered_matches(rate, bitrate)) flushEncoder(_recFile);
    if (!shine_buffered_setup(rate, channels, channels != 2, bitrate)) {
      sdlog_error("%s: no MP3 encoder for %d Hz at %d kbit/s", "cInetRadio::_init_encoder", rate, bitrate);
      return;
    }
  }
  _encoder = BASS_Encode_StartUser(_stream, nullptr, BASS_ENCODE_AUTOFREE, EncoderProc, this);
  if (_encoder == 0) {
    sdlog_error("%s: BASS_Encode_StartUser failed, error %d", "cInetRadio::_init_encoder", BASS_ErrorGetCode());
    return;
  }
  // A reconnect while paused keeps the recording paused.
  if (_recState == eInetRecPaused) BASS_Encode_SetPaused(_encoder, TRUE);
}

int EncoderProc(uint32_t handle, uint32_t channel, const void* buffer, uint32_t length, void* user)
{
  (void)handle;
  auto* radio = static_cast<cInetRadio*>(user);
  debug_output_printf(CP_UTF8, false, "EncoderProc length=%d\n", static_cast<int>(length));
  // The recording stays open for the encoder of the next stream; its samples buffer serves them all.
  if (length == static_cast<uint32_t>(-1)) return -1;
  // After a reconnect the old stream's encoder thread may still be delivering while the new
  // one starts: one at a time converts and encodes, in the shared buffer and encoder.
  std::lock_guard<std::mutex> lock(recordMutex());
  BASS_CHANNELINFO info{};
  BASS_ChannelGetInfo(channel, &info);
  const size_t channels = std::max<DWORD>(info.chans, 1);
  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  const size_t frames = length / (channels * 2);
  const size_t needed = channels == 1 ? (static_cast<size_t>(length) + 2) * 2 : static_cast<size_t>(length) + 4;
  if (static_cast<size_t>(radio->_sampleCapacity) < needed) {
    delete[] radio->_samples;
    radio->_samples = new uint8_t[needed];
    radio->_sampleCapacity = static_cast<int32_t>(needed);
  }
  auto* stereo = reinterpret_cast<int16_t*>(radio->_samples);
  if (channels == 2) {
    std::memcpy(stereo, in, frames * 4);
  } else {
    // Mono is recorded as two equal channels; of more channels the first two are kept.
    for (size_t i = 0; i < frames; ++i) {
      int16_t left = 0;
      int16_t right = 0;
      std::memcpy(&left, in + i * channels * 2, 2);
      std::memcpy(&right, in + (i * channels + (channels == 1 ? 0 : 1)) * 2, 2);
      stereo[i * 2] = left;
      stereo[i * 2 + 1] = right;
    }
  }
  const int made = shine_buffered_encode(stereo, static_cast<int>(frames), radio->_mp3Out, sizeof radio->_mp3Out);
  writeRecord(radio->_recFile, radio->_mp3Out, static_cast<size_t>(made));
  debug_output_printf(CP_UTF8, false, "shine_encode return %d\n", made);
  return made;
}

void cInetRadio::pauseRecording(bool pause)
{
  if (pause) {
    if (_recState != eInetRecRecording) return;
    if (_encoder != 0) BASS_Encode_SetPaused(_encoder, TRUE);
    _recState = eInetRecPaused;
    SayMessageOrSignal("MSGID_REC_PAUSED", true);
    return;
  }
  if (_recState != eInetRecPaused) return;
  if (_encoder != 0) BASS_Encode_SetPaused(_encoder, FALSE);
  _recState = eInetRecRecording;
  SayMessageOrSignal("MSGID_REC_RESUMED", true);
}

void cInetRadio::stopRecording()
{
  if (_recState == eInetRecNone) return;
  // The encoder thread has made its last call once this returns.
  if (_encoder != 0) BASS_Encode_Stop(_encoder);
  _encoder = 0;
  _recState = eInetRecNone;
  {
    std::lock_guard<std::mutex> lock(recordMutex());
    flushEncoder(_recFile);
    if (_recFile != nullptr) {
      f_close(_recFile);
      _recFile = nullptr;
    }
  }
  _recStorage.saveRecord(eRecFolderFm);
}
