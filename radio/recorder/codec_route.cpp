/*
 * Sets the board's record input, pass-through and sound source for a recording and puts them back
 * afterwards; the state lives in the board object and the sound module, so a caller that picks a
 * route must call the restore itself.
 */
#include "radio/recorder/codec_route.h"

#include "app/bridge/cBoardCtl.h"
#include "sound/volume/sound_volume.h"

namespace {

constexpr int kRecordMicrophone = 0;
constexpr int kRecordLineIn = 1;

}  // namespace

void codec_route_microphone()
{
  cBoardCtl& board = cBoardCtl::getInstance(true);
  board.audioSetPassThrough(false);
  board.audioSelectRecord(kRecordMicrophone);
}

void codec_route_line_input()
{
  SoundSelectLineIn();
}

void codec_route_restore(bool again)
{
  cBoardCtl& board = cBoardCtl::getInstance(true);
  board.UpdateVolumeRegisters();
  board.audioSetPassThrough(false);
  board.audioSelectRecord(kRecordLineIn);
  SoundSelectSource(eSourceNormal);
  if (!again) return;
  board.audioSetPassThrough(false);
  SoundSelectSource(eSourceNormal);
}
