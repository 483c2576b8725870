/*
 * Connects four items of the settings menu to callbacks that change and speak the recording
 * settings. The install function looks up each item by its message id and fills in its up, down
 * and play callbacks from one table. Nothing is cached here: a callback reads the current value,
 * steps it, stores it and has it spoken. The qualities and the medium wrap round, while the
 * microphone level stops at its ends with an error signal.
 */
#include "radio/recorder/record_settings_menu.h"

#include "app/log/sdlog.h"
#include "app/menus/settings_menu.h"
#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/aloud_quantities.h"
#include "sound/messages/playmsg.h"
#include "sound/signals/signals.h"
#include "sound/volume/quality_reports.h"
#include "storage/media/cRecStorage.h"

#include <algorithm>

namespace {

constexpr int kMaxMicGain = 9;

cSettingsRuntime& settings() { return *cSettingsRuntime::getInstance(true); }

// Steps a quality round 0..2 (from its clamped value) and stores it at once.
void stepQuality(const char* key, int step, int (*say)())
{
  const int quality = std::clamp(settings().getInt(key, 1), 0, 2);
  // Adding 3 keeps the sum from going negative: from 0 a step down gives (0 - 1 + 3) % 3 = 2. The
  // value is stored before it is spoken because the speaking function is passed no value.
  settings().setInt(key, (quality + step + 3) % 3, true);
  say();
}

// The level as spoken: above 9 counts as 9; 0 or below is the automatic control.
void sayMicGain(int gain)
{
  if (gain <= 0) {
    SayMessageOrSignal("MSGID_AUTO", true);
    return;
  }
  AloudNumber(std::min(gain, kMaxMicGain), 0);
}

void storeMicGain(int gain)
{
  settings().setInt("mic_gain", gain, false);
  sayMicGain(gain);
}

// The medium choice as a fresh recording target reads it.
int currentRecMedia() { return cRecStorage().getRecMedia(); }

void storeRecMedia(int value)
{
  settings().setInt("recmedia", value, false);
  cRecStorage::sayRecMedia(value);
}

struct sItem {
  const char* msgid;
  MenuStepFn up;
  MenuStepFn down;
  MenuPlayFn play;
};

constexpr sItem kItems[] = {
    {"MSGID_RECORD_QUAL_VOICE", RecVoiceQualityUp, RecVoiceQualityDown, RecVoiceQualityPlay},
    {"MSGID_RECORD_QUAL_FM", RecFmQualityUp, RecFmQualityDown, RecFmQualityPlay},
    {"MSGID_MIC_RECORD_LEVEL", RecMicGainUp, RecMicGainDown, RecMicGainPlay},
    {"MSGID_RECORD_MEDIA", RecMediaUp, RecMediaDown, RecMediaPlay},
};

}  // namespace

void RecVoiceQualityUp(int, void*) { stepQuality("voice_quality", 1, AloudVoiceQuality); }
void RecVoiceQualityDown(int, void*) { stepQuality("voice_quality", -1, AloudVoiceQuality); }

bool RecVoiceQualityPlay(int, void*)
{
  SayMessageOrSignal("MSGID_RECORD_QUAL_VOICE", true);
  AloudVoiceQuality();
  return true;
}

void RecFmQualityUp(int, void*) { stepQuality("fm_quality", 1, AloudFmQuality); }
void RecFmQualityDown(int, void*) { stepQuality("fm_quality", -1, AloudFmQuality); }

bool RecFmQualityPlay(int, void*)
{
  SayMessageOrSignal("MSGID_RECORD_QUAL_FM", true);
  AloudFmQuality();
  return true;
}

void RecMicGainUp(int, void*)
{
  const int gain = settings().getInt("mic_gain", 0);
  if (gain >= kMaxMicGain) {
    BeepSignal(eSignalError);
    return;
  }
  // A negative stored level counts as 0, the automatic control, so the first step up gives 1.
  storeMicGain(gain < 0 ? 1 : gain + 1);
}

void RecMicGainDown(int, void*)
{
  const int gain = settings().getInt("mic_gain", 0);
  if (gain <= 0) {
    BeepSignal(eSignalError);
    return;
  }
  // A stored level above 9 is spoken as 9, so the step down goes to 8: 12 becomes 8, not 11.
  storeMicGain(gain > kMaxMicGain ? kMaxMicGain - 1 : gain - 1);
}

bool RecMicGainPlay(int, void*)
{
  sayMicGain(settings().getInt("mic_gain", 0));
  return true;
}

void RecMediaUp(int, void*) { storeRecMedia((currentRecMedia() + 1) % 3); }
// Adding 2 modulo 3 is one step back without a negative value: 0 becomes 2.
void RecMediaDown(int, void*) { storeRecMedia((currentRecMedia() + 2) % 3); }

bool RecMediaPlay(int, void*)
{
  // Play also writes the value it has just read back to the setting, then speaks it.
  storeRecMedia(currentRecMedia());
  return true;
}

void record_settings_menu_install()
{
  for (const sItem& item : kItems) {
    MenuElement* element = settings_menu_item(item.msgid);
    // An item absent from the menu is logged and skipped, so the others still get their callbacks.
    if (element == nullptr) {
      sdlog_error("%s: no item %s in the settings menu", "record_settings_menu_install", item.msgid);
      continue;
    }
    element->m_onUp = item.up;
    element->m_onDown = item.down;
    element->m_onPressPlayButton = item.play;
  }
}
