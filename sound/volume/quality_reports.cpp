/*
 * Turns a stored quality number into a message id and speaks it.
 */
#include "sound/volume/quality_reports.h"

#include "app/settings/cSettingsRuntime.h"
#include "sound/messages/aloud.h"
#include "sound/messages/playmsg.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 3> kQualityMessages{"MSGID_LOW", "MSGID_LID", "MSGID_HIGH"};

// A missing setting reads as 1, the middle quality; a stored 7 becomes 2 and -2 becomes 0, without
// rewriting the setting.
int storedQuality(const char* key)
{
  return std::clamp(cSettingsRuntime::getInstance(true)->getInt(key, 1), 0, 2);
}

}  // namespace

const char* quality_message(int quality)
{
  return kQualityMessages[static_cast<size_t>(std::clamp(quality, 0, 2))];
}

int AloudVoiceQuality()
{
  return AloudMessage(quality_message(storedQuality("voice_quality")));
}

int AloudFmQuality()
{
  SayMessageOrSignal(quality_message(storedQuality("fm_quality")), true);
  return 0;
}
