// Operations on channels: playing, positions, lengths, attributes, data and syncs.
#include "platform/bass/bass.h"
#include "platform/bass/bass_handles.h"
#include "platform/bass/bass_state.h"
#include "platform/bass/cBassChannel.h"

#include <cmath>

namespace {

// Calls `operation` on the channel of `handle`, or fails with BASS_ERROR_HANDLE.
template <typename T, typename Operation>
T onChannel(DWORD handle, T failure, Operation operation) {
  // The shared pointer keeps the channel object alive until the operation returns, even if another
  // thread frees the handle meanwhile. T is deduced from `failure`, so callers pass it in the
  // exact return type.
  std::shared_ptr<cBassChannel> channel = bass_channel(handle);
  if (!channel) return bass_fail(BASS_ERROR_HANDLE, failure);
  return operation(*channel);
}

// All bits set, so a failure differs from position or length 0.
constexpr QWORD kNoBytes = static_cast<QWORD>(-1);

} // namespace

BOOL BASS_ChannelPlay(DWORD handle, BOOL restart) {
  return onChannel(handle, FALSE, [restart](cBassChannel& c) { return c.play(restart != FALSE); });
}

BOOL BASS_ChannelPause(DWORD handle) {
  return onChannel(handle, FALSE, [](cBassChannel& c) { return c.pause(); });
}

BOOL BASS_ChannelStop(DWORD handle) {
  return onChannel(handle, FALSE, [](cBassChannel& c) { return c.stop(); });
}

// An unknown handle also reads as stopped; only the error code tells the two apart.
DWORD BASS_ChannelIsActive(DWORD handle) {
  return onChannel(handle, BASS_ACTIVE_STOPPED, [](cBassChannel& c) { return c.isActive(); });
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode) {
  // The mode is checked before the handle, so a wrong mode gives BASS_ERROR_NOTAVAIL even for an
  // unknown channel.
  if (mode != BASS_POS_BYTE) return bass_fail(BASS_ERROR_NOTAVAIL, kNoBytes);
  return onChannel(handle, kNoBytes, [](cBassChannel& c) { return c.position(); });
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode) {
  if (mode != BASS_POS_BYTE) return bass_fail(BASS_ERROR_NOTAVAIL, FALSE);
  return onChannel(handle, FALSE, [pos](cBassChannel& c) { return c.setPosition(pos); });
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode) {
  if (mode != BASS_POS_BYTE) return bass_fail(BASS_ERROR_NOTAVAIL, kNoBytes);
  return onChannel(handle, kNoBytes, [](cBassChannel& c) { return c.length(); });
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos) {
  return onChannel(handle, -1.0, [pos](cBassChannel& c) {
    // The integer division drops a partial frame first: with 4-byte frames at 44100 Hz, 176403
    // bytes are 44100 frames, exactly 1.0 second.
    return bass_ok(static_cast<double>(pos / c.frameBytes()) / c.freq());
  });
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos) {
  // Written as a negation so that NaN is refused along with negative values.
  if (!(pos >= 0)) return bass_fail(BASS_ERROR_ILLPARAM, kNoBytes);
  return onChannel(handle, kNoBytes, [pos](cBassChannel& c) {
    // Rounding down before multiplying keeps the result on a frame boundary: 0.00003 s at 44100 Hz
    // is 1.323 frames, so 1 frame, or 4 bytes for 16-bit stereo.
    return bass_ok(static_cast<QWORD>(std::floor(pos * c.freq())) * c.frameBytes());
  });
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info) {
  if (!info) return bass_fail(BASS_ERROR_ILLPARAM, FALSE);
  return onChannel(handle, FALSE, [info](cBassChannel& c) {
    info->freq = c.freq();
    info->chans = c.chans();
    info->flags = c.flags();
    return bass_ok(TRUE);
  });
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value) {
  return onChannel(handle, FALSE, [attrib, value](cBassChannel& c) { return c.getAttribute(attrib, value); });
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value) {
  return onChannel(handle, FALSE, [attrib, value](cBassChannel& c) { return c.setAttribute(attrib, value); });
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length) {
  return onChannel(handle, static_cast<DWORD>(-1),
                   [buffer, length](cBassChannel& c) { return c.getData(buffer, length); });
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user) {
  // The one-time bit is masked off only for this check; add() below receives the full type with
  // the bit still in it.
  switch (type & ~BASS_SYNC_ONETIME) {
    case BASS_SYNC_POS:
    case BASS_SYNC_END:
    case BASS_SYNC_SLIDE:
    case BASS_SYNC_STALL:
    case BASS_SYNC_FREE:
      break;
    default:
      return bass_fail(BASS_ERROR_ILLTYPE, HSYNC{0});
  }
  if (!proc) return bass_fail(BASS_ERROR_ILLPARAM, HSYNC{0});
  return onChannel(handle, HSYNC{0}, [=](cBassChannel& c) {
    return bass_ok(c.syncs().add(type, param, proc, user));
  });
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync) {
  return onChannel(handle, FALSE, [sync](cBassChannel& c) {
    // Syncs are looked up within this channel, and an unknown sync gives the same
    // BASS_ERROR_HANDLE as an unknown channel.
    return c.syncs().remove(sync) ? bass_ok(TRUE) : bass_fail(BASS_ERROR_HANDLE, FALSE);
  });
}
