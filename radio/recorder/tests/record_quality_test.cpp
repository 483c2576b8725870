// The recording formats of the quality settings, for the microphone and the line input.
#include "radio/recorder/record_quality.h"

#include "app/settings/cSettingsRuntime.h"
#include "testsupport/cLogCapture.h"
#include "testsupport/cTempDeviceRoot.h"

#include <gtest/gtest.h>

TEST(RecordQuality, EachQualityHasItsFormatAndOutOfRangeValuesAreClamped)
{
  cTempDeviceRoot root;
  cLogCapture log;
  // The stored value is clamped to 0..2 before it picks a format, and `logged` is the clamped
  // number: for the microphone, 7 logs 2 and records at 320 kbit/s, -1 logs 0 and records at 32.
  struct Case {
    bool lineInput;
    int stored;
    int bitrate;
    int rate;
    int logged;
  } cases[] = {
      {false, -1, 32, 22050, 0}, {false, 0, 32, 22050, 0}, {false, 1, 64, 48000, 1},
      {false, 2, 320, 48000, 2}, {false, 7, 320, 48000, 2}, {true, -5, 64, 48000, 0},
      {true, 0, 64, 48000, 0},   {true, 1, 128, 48000, 1},  {true, 2, 320, 48000, 2},
      {true, 3, 320, 48000, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.lineInput) + " " + std::to_string(c.stored));
    cSettingsRuntime::getInstance(true)->setInt(c.lineInput ? "fm_quality" : "voice_quality", c.stored, false);
    // Neighbouring cases log the same text, for example stored -1 and 0. Without the clearing, the
    // line of an earlier case would satisfy the check.
    log.clear();
    const sRecordFormat format = record_format_logged(c.lineInput, "try_record_onto_selected_media");
    EXPECT_EQ(format.bitrateKbps, c.bitrate);
    EXPECT_EQ(format.sampleRate, c.rate);
    EXPECT_TRUE(log.contains("try_record_onto_selected_media: record quality " + std::to_string(c.logged)));
  }
}

TEST(RecordQuality, WithoutANumberStoredTheQualityIsTheMiddleOne)
{
  cTempDeviceRoot root;
  // An empty value and a word both fail to give a number and fall back to 1. That differs from a
  // number out of range, which goes to the nearest end.
  cSettingsRuntime::getInstance(true)->setValue("voice_quality", "");
  cSettingsRuntime::getInstance(true)->setValue("fm_quality", "high");
  EXPECT_EQ(record_quality_setting(false), 1);
  EXPECT_EQ(record_quality_setting(true), 1);
}
