/*
 * Hooks voice-label recording up as a callback answering 1 or 0, then installs the settings menu's
 * callbacks.
 */
#include "radio/recorder/recorder_install.h"

#include "app/hooks/voice_label.h"
#include "radio/recorder/record_settings_menu.h"
#include "radio/recorder/recorder.h"

void recorderInstallServices()
{
  voice_label_hooks().install({[](const std::string& path1251) { return record_voice_label_file(path1251) ? 1 : 0; }});
  record_settings_menu_install();
}
