// Voice labels: a short recording from the microphone, ended by any key, moved onto the label's
// path (FM stations, bookmarks).
#include "radio/recorder/recorder.h"

#include "app/keyboard/kbd.h"
#include "app/log/sdlog.h"
#include "app/win32any/file_io.h"
#include "radio/mp3rec/ump_record.h"
#include "radio/recorder/codec_route.h"
#include "radio/recorder/record_quality.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"

namespace {

constexpr const char* kLabelTmp = "/Internal Card/RUNTIME/rec.tmp";

// Puts the recorded label in place of any old one at `target`; true when it is there. The old
// label is replaced in one step, and the new one is on the medium before it is announced.
bool moveLabel(const std::string& target)
{
  create_dir_tree(target, true, eIoReportAll, true);
  return move_file_durable(kLabelTmp, target, true) == 1;
}

}  // namespace

int VoiceLabelContinueCheck(void* context, uint64_t samplesEncoded)
{
  const auto* stop = static_cast<const RecordStopContext*>(context);
  if (kbd_get_key(0, false) != 0) return 0;
  if (stop->sampleLimit != 0 && samplesEncoded >= stop->sampleLimit) return 0;
  return 1;
}

bool record_voice_label_file(const std::string& target)
{
  delete_file(kLabelTmp, eIoReportQuietMissing, true);
  SayMessageOrSignal("MSGID_RECORD_START", true);
  codec_route_microphone();
  const sRecordFormat format = record_format_logged(false, "record_voice_label");
  RecordStopContext context;
  const int result =
      UMP_RecordFromDefaultInput(kLabelTmp, true, format.bitrateKbps, format.sampleRate, VoiceLabelContinueCheck, &context);
  codec_route_restore(false);
  if (result == eUmpRecordOk) {
    if (moveLabel(target)) {
      SayMessageOrSignal("MSGID_REC_FINISHED", true);
      return true;
    }
    sdlog_error("%s: the label could not be moved to '%s'", "record_voice_label", target.c_str());
    delete_file(kLabelTmp, eIoReportQuietMissing, true);
  } else {
    sdlog_error("%s: recording failed with %d", "record_voice_label", result);
  }
  AloudRecError();
  return false;
}
