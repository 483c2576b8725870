// The task thread of the speech channel: synthesis or clip decoding, time stretching and the
// ten queued wave buffers.
#include <sonic.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "app/log/sdlog.h"
#include "app/text/speakable_cp1251.h"
#include "platform/bass/bass.h"
#include "platform/wince/wince.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/speech/speech_tuning.h"
#include "sound/speech/synth_glue.h"
#include "sound/speech/transcript.h"

namespace {

constexpr int kSampleRate = 22050;
constexpr size_t kInitialSampleBytes = 44100;
// 22050 bytes are 11025 samples, half a second of mono sound at 22050 Hz, so a clip looks for a
// break about twice per second of its sound.
constexpr DWORD kClipBlockBytes = 22050;

MMRESULT open_wave_device(HWAVEOUT* device, const WAVEFORMATEX* format, DWORD_PTR callback, DWORD_PTR instance)
{
  return waveOutOpen(device, WAVE_MAPPER, format, callback, instance, CALLBACK_FUNCTION);
}

std::atomic<SpeechWaveOpen>& wave_open_slot()
{
  static std::atomic<SpeechWaveOpen> slot{open_wave_device};
  return slot;
}

}  // namespace

// Null puts the default opener back. The previous opener is returned so that a caller can restore
// it; a device already open is unaffected.
SpeechWaveOpen cSoundChannelLockStatic::setWaveOpen(SpeechWaveOpen open)
{
  return wave_open_slot().exchange(open ? open : open_wave_device);
}

DWORD cSoundChannelLockStatic::taskThread(void* self)
{
  return static_cast<cSoundChannelLockStatic*>(self)->taskLoop();
}

// Runs one task per signal of the task event: prepare, produce samples, drain the device, free the
// task's data, report idle. Returns 0 on the quit event and 1 when the wait fails.
DWORD cSoundChannelLockStatic::taskLoop()
{
  SetEvent(m_hIdleEvent);
  for (;;) {
    const HANDLE events[] = {m_hTaskEvent, m_hQuitEvent};
    // When both events are set the lower index wins, so a task already handed over still runs
    // before the thread quits.
    const DWORD got = WaitForMultipleObjects(2, events, FALSE, INFINITE);
    if (got == WAIT_OBJECT_0 + 1)
      return 0;
    if (got != WAIT_OBJECT_0)
      return 1;
    // Cleared before workerTaskPrepare, which may store an error that has to survive until the
    // task ends.
    m_taskResult = 0;
    workerTaskPrepare();
    if (m_taskType == 1) {
      const bool completed = runSynthTask();
      if (completed)
        finishSonic();
      else
        m_taskResult = m_breakReason ? m_breakReason : eSpeechBreakError;
    } else {
      // runPlayTask returns nothing, so the outcome is read from m_taskResult and m_breakReason.
      // An error from preparation stays as it is, since both branches below need a result of 0.
      runPlayTask();
      // A clip cut off by a key or a speed change reports it, as a broken synthesis does.
      if (m_taskResult == 0 && m_breakReason)
        m_taskResult = m_breakReason;
      else if (m_taskResult == 0)
        finishSonic();
    }
    // Drains and closes the device before the idle event is set, so whoever waits for idle finds
    // the task's device closed.
    __WAVEBUFFER__::wait(*this);
    m_taskData.clear();
    m_taskData.shrink_to_fit();
    m_taskLength = 0;
    SetEvent(m_hIdleEvent);
  }
}

void cSoundChannelLockStatic::workerTaskPrepare()
{
  try {
    m_samples.assign(kInitialSampleBytes / 2, 0);
  } catch (const std::bad_alloc&) {
    // An empty buffer marks the failed allocation; OnAudioSamples and finishSonic test for it.
    m_samples.clear();
  }
  const WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, kSampleRate, kSampleRate * 2, 2, 16, 0};
  HWAVEOUT device = nullptr;
  if (wave_open_slot().load()(&device, &format, reinterpret_cast<DWORD_PTR>(&waveOutCallback),
                              reinterpret_cast<DWORD_PTR>(this)) != MMSYSERR_NOERROR) {
    sdlog_error("%s-", "cSoundChannelLockStatic::workerTaskPrepare");
    m_taskResult = eSpeechBreakError;
    return;
  }
  m_hWaveOut = device;
  m_sonic = speech_sonic_create(kSampleRate, 1, speech_tuning_for_profile(m_taskProfile));
  if (!m_sonic) {
    sdlog_error("%s-: no time-stretch stream", "cSoundChannelLockStatic::workerTaskPrepare");
    m_taskResult = eSpeechBreakError;
  }
}

bool cSoundChannelLockStatic::runSynthTask()
{
  // Every text reaches the synthesiser by the one speakable conversion: a character without a
  // byte is said by its base letter or name, never as a question mark.
  const std::string text = speakable_text_cp1251(std::string_view(m_taskData.data(), m_taskLength));
  sBabileOutput* output = babile_output_create(sampleSink, this);
  if (!output)
    return false;
  const int result = synthMore(babile_engine(), *output, text.c_str(), m_taskSecret);
  babile_output_release(output);
  return result == 1;
}

void cSoundChannelLockStatic::runPlayTask()
{
  // BASS reads a memory stream from the caller's block, so m_taskData must stay unchanged until
  // m_bass.free() below; taskLoop clears it after that.
  m_bass.stream = BASS_StreamCreateFile(TRUE, m_taskData.data(), 0, m_taskLength, BASS_STREAM_DECODE);
  if (!m_bass.stream)
    return;
  std::vector<char> block(kClipBlockBytes);
  for (;;) {
    const DWORD got = BASS_ChannelGetData(m_bass.stream, block.data(), kClipBlockBytes);
    if (got == 0 || got == static_cast<DWORD>(-1))
      break;
    if (!OnAudioSamples(static_cast<int>(got / 2), reinterpret_cast<const int16_t*>(block.data())))
      break;
    // Not reached when OnAudioSamples refused the block, so a reason that queueReady found while
    // waiting is not overwritten.
    m_breakReason = breakReason();
    if (m_breakReason)
      break;
  }
  BASS_ChannelStop(m_bass.stream);
  BASS_ChannelSetPosition(m_bass.stream, 0, BASS_POS_BYTE);
  m_bass.free();
}

int cSoundChannelLockStatic::sampleSink(void* user, int count, const int16_t* samples)
{
  return static_cast<cSoundChannelLockStatic*>(user)->OnAudioSamples(count, samples);
}

// A pending speed change is tested first and wins over a key pressed at the same time.
int cSoundChannelLockStatic::breakReason()
{
  if (speedChangePending())
    return eSpeechBreakSpeed;
  if (m_hBtnhubEventTask && btnhub_poll(m_hBtnhubEventTask, 0))
    return eSpeechBreakKey;
  return eSpeechBreakNone;
}

int cSoundChannelLockStatic::OnAudioSamples(int count, const int16_t* samples)
{
  if (!m_sonic || m_samples.empty())
    return 0;
  // A count of 0 writes nothing but still reaches queueReady, so a break is noticed on an empty
  // block too.
  if (count > 0 && !sonicWriteShortToStream(m_sonic, const_cast<short*>(samples), count))
    return 0;
  return queueReady();
}

// Sonic keeps the last few milliseconds until flushed; a task that ran to its end plays them too.
void cSoundChannelLockStatic::finishSonic()
{
  if (!m_sonic || m_samples.empty())
    return;
  sonicFlushStream(m_sonic);
  queueReady();
}

// Moves what sonic has ready into one wave buffer, blocking until a buffer is free or a break
// comes. 1 lets the producer go on, 0 stops it.
int cSoundChannelLockStatic::queueReady()
{
  const int ready = sonicSamplesAvailable(m_sonic);
  m_breakReason = breakReason();
  if (m_breakReason)
    return 0;
  if (ready <= 0)
    return 1;
  // At 50 per cent speed a clip block of 11025 samples becomes about 22050, the size the buffer
  // starts with; a larger batch grows it here.
  if (m_samples.size() < static_cast<size_t>(ready)) {
    try {
      m_samples.assign(static_cast<size_t>(ready), 0);
    } catch (const std::bad_alloc&) {
      m_samples.clear();
      sdlog_error("%s-: low mem", "cSoundChannelLockStatic::OnAudioSamples");
      return 0;
    }
  }
  const int got = sonicReadShortFromStream(m_sonic, m_samples.data(), ready);

  HANDLE waits[kBufferCount + 2];
  for (int i = 0; i < kBufferCount; ++i)
    waits[i] = orNever(m_buffers[i].semaphore);
  waits[kBufferCount] = orNever(m_hBtnhubEventTask);
  waits[kBufferCount + 1] = hSpeedChangeEvent;
  // A satisfied wait also takes the semaphore's count, which reserves that buffer. With ten
  // buffers, indexes 0 to 9 are buffers, 10 is the key and 11 the speed change; the lowest wins
  // when several are signalled.
  const DWORD index = WaitForMultipleObjects(kBufferCount + 2, waits, FALSE, INFINITE) - WAIT_OBJECT_0;
  // A break that arrives while waiting for a buffer is the block's break reason too.
  if (index == DWORD{kBufferCount}) {
    m_breakReason = eSpeechBreakKey;
    sdlog_message("%s-: user break", "cSoundChannelLockStatic::OnAudioSamples");
    return 0;
  }
  if (index == DWORD{kBufferCount + 1}) {
    m_breakReason = eSpeechBreakSpeed;
    sdlog_message("%s-: spped change", "cSoundChannelLockStatic::OnAudioSamples");
    return 0;
  }
  // A failed wait gives 0xFFFFFFFF, which lands here because 10 and 11 have returned already.
  if (index >= DWORD{kBufferCount}) {
    sdlog_error("%s-: error %u", "cSoundChannelLockStatic::OnAudioSamples", static_cast<unsigned>(GetLastError()));
    return 0;
  }
  return queueBuffer(static_cast<int>(index), got);
}

// Queues `count` samples of the sample buffer in buffer `index`, whose semaphore the caller took.
int cSoundChannelLockStatic::queueBuffer(int index, int count)
{
  // Each failing path below gives the semaphore count back itself; after a successful waveOutWrite
  // that is left to waveOutCallback, on WOM_DONE.
  static const char* const kWho = "cSoundChannelLockStatic::OnAudioSamples";
  __WAVEBUFFER__& buffer = m_buffers[index];
  if (!buffer.header || !buffer.semaphore) {
    sdlog_error("%s-: low mem 2", kWho);
    if (buffer.semaphore)
      ReleaseSemaphore(buffer.semaphore, 1, nullptr);
    return 0;
  }
  // The copy from the buffer's last use is freed here and not in the callback, where
  // waveOutUnprepareHeader must not be called.
  buffer.releaseCopy();
  const size_t bytes = static_cast<size_t>(count) * 2;
  auto* copy = new (std::nothrow) char[bytes ? bytes : 1];
  WAVEHDR* header = buffer.header;
  if (copy) {
    std::memcpy(copy, m_samples.data(), bytes);
    header->lpData = copy;
    header->dwBufferLength = static_cast<DWORD>(bytes);
    // The flags must be clear before preparing. A failed prepare leaves WHDR_PREPARED unset, so
    // releaseCopy then frees the copy without unpreparing it.
    header->dwFlags = 0;
  }
  if (!copy || waveOutPrepareHeader(m_hWaveOut, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    sdlog_error("%s-: low mem 3", kWho);
    buffer.releaseCopy();
    ReleaseSemaphore(buffer.semaphore, 1, nullptr);
    return 0;
  }
  if (waveOutWrite(m_hWaveOut, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    buffer.releaseCopy();
    sdlog_error("%s-: waveOutFailed", kWho);
    ReleaseSemaphore(buffer.semaphore, 1, nullptr);
    return 0;
  }
  // Written after the device accepted a buffer, so a task that fails before that leaves no
  // transcript.
  if (!m_transcriptWritten) {
    m_transcriptWritten = true;
    transcript_lines(m_taskTranscript);
  }
  return 1;
}

void cSoundChannelLockStatic::waveOutCallback(HWAVEOUT, UINT msg, DWORD_PTR, DWORD_PTR param1, DWORD_PTR)
{
  if (msg != WOM_DONE)
    return;
  const auto* header = reinterpret_cast<const WAVEHDR*>(param1);
  const auto* buffer = reinterpret_cast<const __WAVEBUFFER__*>(header->dwUser);
  ReleaseSemaphore(buffer->semaphore, 1, nullptr);
}

void cSoundChannelLockStatic::__WAVEBUFFER__::releaseCopy()
{
  if (!header || !header->lpData)
    return;
  // Unpreparing has to come before the delete and needs the device still open.
  if ((header->dwFlags & WHDR_PREPARED) && owner && owner->m_hWaveOut)
    waveOutUnprepareHeader(owner->m_hWaveOut, header, sizeof(WAVEHDR));
  delete[] header->lpData;
  header->lpData = nullptr;
  header->dwBufferLength = 0;
  header->dwFlags = 0;
}

// Drains the device at the end of a task: a buffer's semaphore can be taken once that buffer has
// played, and is given back at once.
void cSoundChannelLockStatic::__WAVEBUFFER__::wait(cSoundChannelLockStatic& channel)
{
  static const char* const kWho = "cSoundChannelLockStatic::__WAVEBUFFER__::wait";
  for (__WAVEBUFFER__& buffer : channel.m_buffers) {
    const HANDLE waits[] = {orNever(buffer.semaphore), channel.hSpeedChangeEvent, orNever(channel.m_hBtnhubEventTask)};
    const DWORD got = WaitForMultipleObjects(3, waits, FALSE, INFINITE);
    if (got == WAIT_OBJECT_0) {
      ReleaseSemaphore(buffer.semaphore, 1, nullptr);
      continue;
    }
    if (got == WAIT_OBJECT_0 + 1)
      sdlog_message("%s: hSpeedChangeEvent", kWho);
    else if (got == WAIT_OBJECT_0 + 2)
      sdlog_message("%s: hBtnhubEventTask", kWho);
    // waveOutReset returns the queued buffers as done, so the callback frees their semaphores and
    // the remaining waits need not last until the sound ends.
    if (channel.m_hWaveOut)
      waveOutReset(channel.m_hWaveOut);
  }
  // Unsubscribed after the loop, because the waits above use the handle.
  btnhub_unsubscribe(channel.m_hBtnhubEventTask);
  channel.m_hBtnhubEventTask = nullptr;
  channel.releaseTaskResources();
}

void cSoundChannelLockStatic::releaseTaskResources()
{
  for (__WAVEBUFFER__& buffer : m_buffers) {
    if (buffer.semaphore)
      ReleaseSemaphore(buffer.semaphore, 1, nullptr);
    // Copies are unprepared while the device is open; waveOutClose comes after them.
    buffer.releaseCopy();
  }
  if (m_sonic)
    sonicDestroyStream(m_sonic);
  m_sonic = nullptr;
  m_samples.clear();
  m_samples.shrink_to_fit();
  if (m_hWaveOut)
    waveOutClose(m_hWaveOut);
  m_hWaveOut = nullptr;
}
