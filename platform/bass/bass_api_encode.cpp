// User encoders attached to channels.
#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_state.h"
#include "platform/bass/bassenc.h"
#include "platform/bass/cBassChannel.h"
#include "platform/bass/cBassEncoder.h"

HENCODE BASS_Encode_StartUser(DWORD handle, const char* filename, DWORD, ENCODERPROC* proc, void* user) {
  if (filename) return bass_fail(BASS_ERROR_NOTAVAIL, HENCODE{0});
  // The callback is the encoder's only way to deliver data, so a null one is refused before a
  // handle is used up.
  if (!proc) return bass_fail(BASS_ERROR_ILLPARAM, HENCODE{0});
  std::shared_ptr<cBassChannel> channel = bass_channel(handle);
  if (!channel) return bass_fail(BASS_ERROR_HANDLE, HENCODE{0});
  auto encoder = std::make_shared<cBassEncoder>(bass_next_handle(), handle, proc, user);
  // Entered in the table before it is attached, so its handle can already be looked up when the
  // first samples reach it.
  bass_add_encoder(encoder);
  channel->addEncoder(encoder);
  return bass_ok(encoder->handle());
}

BOOL BASS_Encode_SetPaused(HENCODE handle, BOOL paused) {
  std::shared_ptr<cBassEncoder> encoder = bass_encoder(handle);
  if (!encoder) return bass_fail(BASS_ERROR_HANDLE, FALSE);
  encoder->setPaused(paused != FALSE);
  return bass_ok(TRUE);
}

BOOL BASS_Encode_Stop(DWORD handle) {
  // The handle may name an encoder or a channel. Both draw from one number sequence, so a value
  // can't mean both. Taking the encoder out of the table also means that just one of two
  // concurrent callers gets to stop it.
  if (std::shared_ptr<cBassEncoder> encoder = bass_take_encoder(handle)) {
    // Detached before the stop, so that the channel feeds it nothing more; the channel itself may
    // already be gone.
    if (auto channel = bass_channel(encoder->channel())) channel->removeEncoder(handle);
    encoder->stop();
    return bass_ok(TRUE);
  }
  std::shared_ptr<cBassChannel> channel = bass_channel(handle);
  if (!channel) return bass_fail(BASS_ERROR_HANDLE, FALSE);
  for (const auto& encoder : channel->takeEncoders()) {
    bass_take_encoder(encoder->handle());
    encoder->stop();
  }
  return bass_ok(TRUE);
}
