/*
 * Converts between milliseconds and the library's byte positions, works out lengths and bitrates,
 * and starts playback. The conversions go through seconds, because the library relates bytes to
 * time only for a given channel's format.
 */
#include "sound/bassio/bass_positions.h"

#include "app/keyboard/cBoardBridge.h"
#include "app/log/sdlog.h"
#include "sound/bassio/bass_errors.h"
#include "sound/bassio/bass_wrapper.h"

#include <cmath>

BOOL Bass_ChannelSetPositionMS(DWORD channel, int ms)
{
  const QWORD bytes = BASS_ChannelSeconds2Bytes(channel, ms * 0.001);
  const BOOL ok = BASS_ChannelSetPosition(channel, bytes, BASS_POS_BYTE);
  if (!ok) {
    const int code = BASS_ErrorGetCode();
    sdlog_error("%s: BASS_ErrorGetCode() err=%d, errstr=%s, file %s, line %d\n", "Bass_ChannelSetPositionMS",
                code, Bass_ErrorCodeName(code), __FILE__, __LINE__);
  }
  return ok;
}

int Bass_ChannelGetPositionMS(DWORD channel)
{
  const QWORD bytes = BASS_ChannelGetPosition(channel, BASS_POS_BYTE);
  // The library reports failure as all bits set in an unsigned value, so a test for a negative
  // number would miss it here.
  if (bytes == static_cast<QWORD>(-1)) return -1;
  const double seconds = BASS_ChannelBytes2Seconds(channel, bytes);
  if (seconds < 0) return -1;
  // Rounds down: 1.2349 s gives 1234.
  return static_cast<int>(std::floor(seconds * 1000));
}

BOOL Bass_ChannelStart(DWORD channel)
{
  if (!bass_is_stream(channel)) return FALSE;
  board_bridge().UpdateVolumeRegisters();
  return BASS_ChannelPlay(channel, FALSE);
}

// One kbit/s is 125 bytes per second, hence the divisor: 4,000,000 bytes over 200 s is 4,000,000 /
// 25,000 = 160 kbit/s. Adding 0.5 before floor rounds to the nearest.
unsigned Bass_ChannelDurationMs(DWORD channel, int* bitrateOut, double seconds)
{
  const QWORD fileSize = BASS_StreamGetFilePosition(channel, BASS_FILEPOS_END);
  if (bitrateOut) {
    // A zero length or an unknown size gives no bitrate rather than a division by zero.
    const bool known = seconds > 0 && fileSize != static_cast<QWORD>(-1);
    *bitrateOut = known ? static_cast<int>(std::floor(static_cast<double>(fileSize) / (seconds * 125) + 0.5)) : 0;
  }
  return seconds > 0 ? static_cast<unsigned>(std::floor(seconds * 1000)) : 0;
}

double Bass_ChannelLengthSeconds(DWORD channel)
{
  const QWORD bytes = BASS_ChannelGetLength(channel, BASS_POS_BYTE);
  if (bytes == static_cast<QWORD>(-1)) return 0;
  const double seconds = BASS_ChannelBytes2Seconds(channel, bytes);
  return seconds > 0 ? seconds : 0;
}
