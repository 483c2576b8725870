/*
 * Shares one looping BASS stream between nested users. The constructor chooses the file and opens
 * the stream; play() and stop() then move a user count up and down and touch the channel when that
 * count leaves or reaches zero, under one mutex so that count and channel change together. BASS
 * has to be initialised before an object is built, or its stream cannot be opened.
 */
#include "sound/waits/cWaitSound.h"

#include "app/log/sdlog.h"

WaitSoundGate g_waitSoundGate = nullptr;
void* g_waitSoundGateArg = nullptr;

namespace {

constexpr const char* kPacketsSound = "/Internal Card/bin/internet_packets2.mp3";
constexpr const char* kLongOperationSound = "/Internal Card/bin/long_op_beep.mp3";

const char* defaultPath(int kind)
{
  if (kind == 0) return kPacketsSound;
  if (kind == 1) return kLongOperationSound;
  return nullptr;
}

}  // namespace

cWaitSound::cWaitSound(int kind, bool startNow, const char* path) : m_gated(kind == 0)
{
  const char* file = path ? path : defaultPath(kind);
  if (file) {
    m_stream = BASS_StreamCreateFile(FALSE, file, 0, 0, BASS_SAMPLE_LOOP);
    if (!m_stream) sdlog_warning("%s: cannot open \"%s\", code %d", __func__, file, BASS_ErrorGetCode());
  }
  if (startNow) play();
}

cWaitSound::~cWaitSound()
{
  if (!m_stream) return;
  BASS_ChannelPause(m_stream);
  BASS_StreamFree(m_stream);
}

int cWaitSound::play()
{
  // A refused start is not counted, so its caller must not call stop(), which would take away
  // another user's start.
  if (m_gated && g_waitSoundGate && !g_waitSoundGate(g_waitSoundGateArg)) return 0;
  std::lock_guard<std::mutex> lock(m_lock);
  // A silent object reports success but counts nobody.
  if (!m_stream) return 1;
  if (m_playCount == 0) BASS_ChannelPlay(m_stream, TRUE);
  ++m_playCount;
  return 1;
}

void cWaitSound::stop(bool force)
{
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_playCount > 0) --m_playCount;
  // Clearing after the decrement makes a forced stop end at zero from a count of 3 as from 0.
  if (force) m_playCount = 0;
  if (m_playCount > 0) return;
  if (m_stream) BASS_ChannelPause(m_stream);
}

int cWaitSound::playCount()
{
  std::lock_guard<std::mutex> lock(m_lock);
  return m_playCount;
}

void MakeWaitSound(std::unique_ptr<cWaitSound>& out, const char* path, bool gated)
{
  out = std::make_unique<cWaitSound>(gated ? 0 : 1, true, path);
}

void DeleteWaitSound(std::unique_ptr<cWaitSound>& holder)
{
  holder.reset();
}
