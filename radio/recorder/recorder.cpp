// The record key, the recording onto the chosen medium and the recording for the MP3 editor.
#include "radio/recorder/recorder.h"

#include "app/bridge/cBoardCtl.h"
#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32any/file_io.h"
#include "radio/mp3rec/ump_record.h"
#include "radio/recorder/codec_route.h"
#include "radio/recorder/record_quality.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"
#include "sound/speech/cSoundChannelLockStatic.h"
#include "sound/volume/sound_volume.h"
#include "storage/media/cRecStorage.h"
#include "storage/upkeep/storage_upkeep.h"

namespace {

// The record folder of a finished record-key recording.
int recordFolderType(int lineInput, bool lineInPlug, bool hold)
{
  if (lineInput != 0) return lineInPlug ? eRecFolderLineIn : eRecFolderFm;
  return hold ? eRecFolderMemo : eRecFolderVoice;
}

// The recording of the editor is removed when it failed; a missing file is no failure.
bool deleteRecording(const std::string& path)
{
  return delete_file(path, eIoReportQuietMissing, true) == 1;
}

}  // namespace

int RecordContinueCheck(void* context, uint64_t samplesEncoded)
{
  const auto* stop = static_cast<const RecordStopContext*>(context);
  const int held = kbd_held_key();
  if (stop->holdFlag && held != eScanFuncPlay) return 0;
  if (held == eScanStop || held == eScanForceStop) return 0;
  if (stop->sampleLimit != 0 && samplesEncoded >= stop->sampleLimit) return 0;
  // Running low on space ends the recording normally; it is filed as usual.
  if (get_freespace_state(0, 0) < 0) return 0;
  return 1;
}

int try_record_onto_selected_media(const cMedia& medium, int lineInput, bool* hold)
{
  SoundChannelPushFlags(0, 0, __FILE__, __LINE__, nullptr, nullptr);
  RecordStopContext context;
  context.holdFlag = kbd_held_key() == eScanFuncPlay;
  const std::string path = medium.getRecTmpPath();
  if (lineInput != 0)
    codec_route_line_input();
  else
    codec_route_microphone();
  const sRecordFormat format = record_format_logged(lineInput != 0, "try_record_onto_selected_media");
  const int result = UMP_RecordFromDefaultInput(path, lineInput == 0, format.bitrateKbps, format.sampleRate,
                                                RecordContinueCheck, &context);
  codec_route_restore(true);
  if (hold != nullptr) *hold = context.holdFlag;
  SoundChannelPopContext(__FILE__, __LINE__);
  return result;
}

void StartRecording(int lineInput)
{
  const int sourceMode = g_sound_source;
  cMedia::_enumMedias(true, true, true, true, true);
  if (get_freespace_state(0, eFreeSpaceRepeatError) < 0) {
    AloudRecError();
    return;
  }
  SayMessageOrSignal("MSGID_RECORD_START", false);
  const bool lineInPlug = lineInput != 0 && cBoardCtl::getInstance(true).audioIsLineInJack();

  cRecStorage storage;
  const cMedia chosen = storage.selectRecMedia(storage.getRecMedia());
  bool hold = false;
  std::string tmpPath = chosen.getRecTmpPath();
  int result = try_record_onto_selected_media(chosen, lineInput, &hold);
  if (result == eUmpRecordNoMedium) {
    const cMedia& internal = storage.selectRecMedia(0);
    if (!(internal == chosen)) {
      sdlog_warning("%s: %s is not available, recording to the internal memory", "StartRecording",
                    chosen.getMountPoint().c_str());
      tmpPath = internal.getRecTmpPath();
      result = try_record_onto_selected_media(internal, lineInput, &hold);
    }
  }

  // The keys of the recording (the Stop that ended it, any pressed meanwhile and what is still
  // held, up to its release) do not act afterwards; a key pressed once they are up, while the
  // recording is filed, is the user's next command.
  kbd_discard_until_release();
  SoundSelectSource(sourceMode);
  get_freespace_state(0, eFreeSpaceSayLow | eFreeSpaceSayLevel);
  if (result != eUmpRecordOk) {
    sdlog_error("%s: recording failed with %d", "StartRecording", result);
    // A failed recording (a full medium above all) leaves no temporary file taking its space.
    delete_file(tmpPath, eIoReportSilent, true);
    AloudRecError();
  } else {
    storage.saveRecord(recordFolderType(lineInput, lineInPlug, hold));
  }
  kbd_wait_discarded_release();
}

bool RecordForMp3Edit(const std::string& path, int channels, int bitrateKbps, int sampleRate)
{
  const bool mono = channels != 2;
  SayMessageOrSignal("MSGID_RECORD_START", true);
  if (!deleteRecording(path)) return false;
  codec_route_microphone();
  RecordStopContext context;
  context.holdFlag = kbd_held_key() == eScanFuncPlay;
  const int result = UMP_RecordFromDefaultInput(path, mono, bitrateKbps, sampleRate, RecordContinueCheck, &context);
  codec_route_restore(true);
  if (result == eUmpRecordOk) {
    SayMessageOrSignal("MSGID_REC_FINISHED", true);
    return true;
  }
  sdlog_error("%s: recording '%s' failed with %d", "RecordForMp3Edit", path.c_str(), result);
  deleteRecording(path);
  AloudError();
  return false;
}
