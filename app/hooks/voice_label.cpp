/*
 * Passes a label recording to the installed recorder and returns its result unchanged, or logs a
 * warning and returns -1.
 */
#include "app/hooks/voice_label.h"

#include "app/log/sdlog.h"

cHookSlot<VoiceLabelHooks>& voice_label_hooks()
{
  static cHookSlot<VoiceLabelHooks> slot;
  return slot;
}

int record_voice_label(const std::string& path1251)
{
  const auto record = voice_label_hooks().get().record;
  if (!record) {
    sdlog_warning("%s: no recorder in this build", "record_voice_label");
    return -1;
  }
  return record(path1251);
}
