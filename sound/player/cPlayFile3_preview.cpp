// The one-second preview of a held rewind key: after each jump a position sync one second on
// stops the channel while the key is still held, so the next, larger step follows.
#include "sound/player/cPlayFile3.h"

#include "app/log/sdlog.h"
#include "platform/clock/clock.h"
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_wrapper.h"
#include "sound/player/rewind_steps.h"

namespace {

constexpr int kPreviewMs = 1000;

}  // namespace

void CALLBACK cPlayFile3::_SyncProc(HSYNC, DWORD channel, DWORD, void* user)
{
  auto* self = static_cast<cPlayFile3*>(user);
  std::lock_guard lock(self->m_lock);
  if (self->m_rewindEnabled && RewindKeyHeld()) {
    BASS_ChannelStop(channel);
    self->logState(__LINE__);
    self->m_previewStopped = 1;
    sdlog_message("PlayFile: _SyncProc STOP");
  } else {
    sdlog_message("PlayFile: _SyncProc NO STOP");
  }
  self->m_previewFired = 1;
}

bool cPlayFile3::setPlayTime2Sec()
{
  unsetPlayTime2Sec();
  std::lock_guard lock(m_lock);
  m_previewStopped = 0;
  m_previewFired = 0;
  m_previewArmedTick = GetTickCount();
  const QWORD at = BASS_ChannelSeconds2Bytes(m_stream, (m_positionMs + kPreviewMs) * 0.001);
  m_previewSync = BASS_ChannelSetSync(m_stream, BASS_SYNC_POS, at, _SyncProc, this);
  if (!m_previewSync) {
    Bass_LogFailure("cPlayFile3::setPlayTime2Sec", "BASS_ChannelSetSync");
    return false;
  }
  sdlog_message("setPlayTime2Sec");
  return true;
}

void cPlayFile3::unsetPlayTime2Sec()
{
  std::lock_guard lock(m_lock);
  // Polling loops call this every round; only a real removal is worth a log line.
  if (m_previewSync) {
    if (bass_is_stream(m_stream)) BASS_ChannelRemoveSync(m_stream, m_previewSync);
    sdlog_message("unsetPlayTime2Sec");
  }
  m_previewSync = 0;
  m_previewStopped = 0;
  m_previewFired = 0;
  m_previewArmedTick = 0;
}

void cPlayFile3::resetPreview(bool rewindEnabled)
{
  std::lock_guard lock(m_lock);
  m_rewindEnabled = rewindEnabled;
  m_previewStopped = 0;
  m_previewFired = 0;
  m_previewArmedTick = 0;
}
