// Recording a spoken label for a bookmark: the recorder installs it; without a recorder in
// the build the label items of the book menus give the error signal.
#pragma once

#include "app/hooks/cHookSlot.h"

#include <functional>
#include <string>

struct VoiceLabelHooks {
  // Records the microphone to the Windows-1251 device path; 1 when a label was recorded.
  std::function<int(const std::string& path1251)> record;
};

// The slot the recorder installs itself in.
cHookSlot<VoiceLabelHooks>& voice_label_hooks();

// The recorder's result for `path1251`: 1 recorded; -1 when no recorder is installed (the
// caller then gives the error signal).
int record_voice_label(const std::string& path1251);
