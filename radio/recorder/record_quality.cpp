#include "radio/recorder/record_quality.h"

#include "app/log/sdlog.h"
#include "app/settings/cSettingsRuntime.h"

#include <algorithm>

namespace {

// The microphone is a mono source, the line input a stereo one; the encoder writes two
// channels either way.
constexpr sRecordFormat kMicrophone[] = {{32, 22050}, {64, 48000}, {320, 48000}};
constexpr sRecordFormat kLineInput[] = {{64, 48000}, {128, 48000}, {320, 48000}};

int clampQuality(int quality) { return std::clamp(quality, 0, 2); }

}  // namespace

int record_quality_setting(bool lineInput)
{
  const char* key = lineInput ? "fm_quality" : "voice_quality";
  return clampQuality(cSettingsRuntime::getInstance(true)->getInt(key, 1));
}

sRecordFormat record_format(bool lineInput, int quality)
{
  const auto index = static_cast<size_t>(clampQuality(quality));
  return lineInput ? kLineInput[index] : kMicrophone[index];
}

sRecordFormat record_format_logged(bool lineInput, const char* caller)
{
  const int quality = record_quality_setting(lineInput);
  sdlog_message("%s: record quality %d", caller, quality);
  return record_format(lineInput, quality);
}
