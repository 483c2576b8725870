#include "connectivity/otk/otk_steps.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/menus/confirm.h"
#include "app/win32any/file_ops.h"
#include "app/win32any/io_errors.h"
#include "connectivity/otk/otk_hooks.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/player/cPlayFile3.h"
#include "sound/volume/sound_volume.h"
#include "storage/media/cMedia.h"
#include "storage/media/cRecStorage.h"

#include <string>

namespace {

constexpr int kRecordMicrophone = 0;
constexpr int kRecordLineIn = 1;
constexpr int kAntennaExternal = 0;
constexpr int kAntennaInternal = 1;
constexpr int kSensitivity = 1;
constexpr unsigned kTestFrequency = 10620;

bool confirmed(const char* function)
{
  sdlog_message("%s", function);
  SayMessage("MSGID_CONFIRM_PLEASE", true);
  return WaitConfirm() != 0;
}

// The codec as the recorder leaves it after a line-input recording.
void restoreCodec()
{
  cBoardCtl& board = cBoardCtl::getInstance(true);
  board.UpdateVolumeRegisters();
  board.audioSetPassThrough(false);
  board.audioSelectRecord(kRecordLineIn);
  SoundSelectSource(eSourceNormal);
  board.audioSetPassThrough(false);
  SoundSelectSource(eSourceNormal);
}

// Records into the record medium's temporary file, plays a good recording back with every key
// ignored, and deletes the file in every case.
int recordAndPlayBack(bool monoSource)
{
  // The list may hold only what an earlier step enumerated (the USB step: removable media),
  // and without the internal card the medium would be an empty one rooted at "/".
  cMedia::_enumMedias(true, true, true, true, true);
  cRecStorage storage;
  const std::string path = storage.selectRecMedia(0).getRecTmpPath();
  const OtkHooks hooks = otk_hooks().get();
  int result = -1;
  if (hooks.recordDefaultInput)
    result = hooks.recordDefaultInput(path, monoSource);
  else
    sdlog_error("recordAndPlayBack: the recorder is not installed");
  // The Stop that ended the recording is not the operator's answer to the step that follows.
  kbd_wait_release();
  restoreCodec();
  if (result == 0) {
    AloudPlay(false);
    cPlayFile3 player;
    const int everyKey[] = {eScanAny, 0};
    player.setIgnoreKeys(everyKey);
    player.play(path.c_str(), 0, 0, false, false, 0, 0, 0, -1);
  } else {
    AloudError();
  }
  delete_file_a(path.c_str(), eIoReportQuietMissing, true);
  return result == 0 ? 1 : 0;
}

}  // namespace

int OtkTestFm()
{
  if (!confirmed("OtkTestFm")) return 0;
  cBoardCtl& board = cBoardCtl::getInstance(true);
  int config[2] = {board.audioIsPhoneJack() ? kAntennaExternal : kAntennaInternal, kSensitivity};
  if (!board.fmradioInit()) {
    AloudInternalError(1);
    return 0;
  }
  board.fmradioConfig(config);
  board.fmradioSetfreq(kTestFrequency);
  SayMessage("MSGID_RECORD_START", true);
  SoundSelectLineIn();
  return recordAndPlayBack(false);
}

int OtkTestMic()
{
  if (!confirmed("OtkTestMic")) return 0;
  SayMessage("MSGID_RECORD_START", true);
  cBoardCtl& board = cBoardCtl::getInstance(true);
  board.audioSetPassThrough(false);
  board.audioSelectRecord(kRecordMicrophone);
  return recordAndPlayBack(true);
}
