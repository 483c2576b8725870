// The spoken recording-quality reports.
#include "sound/volume/quality_reports.h"

#include "sound/volume/tests/volume_speech_fixture.h"

using QualityReportTest = VolumeSpeechTest;

TEST_F(QualityReportTest, QualitiesAreSpokenWithinTheirRangeAndStayStored)
{
  struct sCase {
    const char* stored;
    const char* spoken;
  };
  // Numbers outside the range go to the nearest end: 7 is spoken as 2 and -2 as 0.
  const sCase cases[] = {{"0", "MSGID_LOW"}, {"1", "MSGID_LID"}, {"2", "MSGID_HIGH"},
                         {"7", "MSGID_HIGH"}, {"-2", "MSGID_LOW"}, {"", "MSGID_LID"}};
  for (const sCase& c : cases) {
    SCOPED_TRACE(c.stored);
    settings().setString("voice_quality", c.stored);
    settings().setString("fm_quality", c.stored);
    const size_t before = spokenIds().size();
    // The voice report passes on the result of AloudMessage, while the FM report returns a fixed
    // 0.
    EXPECT_EQ(AloudVoiceQuality(), 1);
    EXPECT_EQ(AloudFmQuality(), 0);
    const std::vector<std::string> spoken = spokenIds();
    // Stops the test before the two indexed reads below could run past the list.
    ASSERT_EQ(spoken.size(), before + 2);
    EXPECT_EQ(spoken[before], c.spoken);
    EXPECT_EQ(spoken[before + 1], c.spoken);
    EXPECT_EQ(settings().getString("fm_quality", "none"), c.stored);  // read, never rewritten
  }
}
