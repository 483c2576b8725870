// The line input in the FM radio: with a plug in the line-in jack the radio passes the line
// input through, says so, and FuncPlay files what it records as a line-input recording; without
// the plug the same key files a radio recording.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/tone_wav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <string>

namespace {

using namespace e2e_steps;

const std::string kLineInFolder = kRecords + "Записи с линейного входа/";
const std::string kRadioFolder = kRecords + "Записи радиоприёмника/";
const std::string kFirstRecord = "Запись 00001.mp3";

struct sLineInCase {
  const char* name;
  bool plugged;
  // What Play says of where the radio is: the line input, or the list of the station.
  const char* where;
  std::string folder;
  std::string otherFolder;
};

void PrintTo(const sLineInCase& c, std::ostream* out) { *out << c.name; }

class RadioLineInJack : public ::testing::TestWithParam<sLineInCase> {
protected:
  RadioLineInJack()
  {
    m_vocamor.root.writeFile("/input.wav", toneWav(48000, 2, 2));
    ::setenv("VOCAMOR_AUDIO_IN", m_vocamor.root.hostPath("/input.wav").c_str(), 1);
    // Message level, where the recording reports how much it has encoded.
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  }
  ~RadioLineInJack() override { ::unsetenv("VOCAMOR_AUDIO_IN"); }

  cVocamorProcess m_vocamor;
};

}  // namespace

TEST_P(RadioLineInJack, FuncPlayFilesTheRecordingByWhatIsPlugged)
{
  const sLineInCase c = GetParam();
  // One found station, current, so the radio plays at once without offering the scan.
  ASSERT_TRUE(m_vocamor.runSql("CREATE TABLE IF NOT EXISTS [found_stations] ([number] INT NOT NULL, "
                               "[freq] INT NOT NULL, CONSTRAINT [] PRIMARY KEY ([number]));"
                               "INSERT INTO [found_stations] (number, freq) VALUES (1, 8830);"));
  m_vocamor.setTimeScale(20);
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"play_mode", 2}, {"fm_subfunc", 1}, {"fm_found_idx", 1}},
                                               "MSGID_MODE_FM"));
  ASSERT_TRUE(m_vocamor.tap("play"));
  // The station is announced as the radio starts.
  ASSERT_NE(m_vocamor.spoken("MSGID_MEGAHERTZ"), "");
  ASSERT_TRUE(m_vocamor.tunedTo("88.30"));

  if (c.plugged) {
    ASSERT_EQ(m_vocamor.control.command("jack linein 1"), "OK");
    ASSERT_NE(m_vocamor.spoken("MSGID_LINEIN_PLUGGED"), "");
  }
  ASSERT_TRUE(m_vocamor.tap("play"));
  ASSERT_NE(m_vocamor.spoken(c.where), "");

  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_RECORD_START"), "");
  ASSERT_TRUE(encodedAtLeast(m_vocamor, 48000));
  // Stop stays held until the recording is filed: the loop sees it however busy it is.
  ASSERT_EQ(m_vocamor.control.command("press stop"), "OK");
  const bool filed = !m_vocamor.spoken("MSGID_REC_FINISHED").empty();
  ASSERT_EQ(m_vocamor.control.command("release"), "OK");
  ASSERT_TRUE(filed);

  EXPECT_TRUE(m_vocamor.root.exists(c.folder + kFirstRecord));
  EXPECT_GT(m_vocamor.root.readFile(c.folder + kFirstRecord).size(), 4000u);
  EXPECT_FALSE(m_vocamor.root.exists(c.otherFolder + kFirstRecord));
  EXPECT_FALSE(m_vocamor.root.exists(kRecords + "REC.tmp"));
}

INSTANTIATE_TEST_SUITE_P(RadioLineIn, RadioLineInJack,
                         ::testing::Values(sLineInCase{"Plugged", true, "MSGID_LINEAR_IN", kLineInFolder, kRadioFolder},
                                           sLineInCase{"NotPlugged", false, "MSGID_FOUND_STATIONS", kRadioFolder,
                                                       kLineInFolder}),
                         [](const ::testing::TestParamInfo<sLineInCase>& info) { return std::string(info.param.name); });
