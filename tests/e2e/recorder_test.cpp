// The recorder in the running program: FuncPlay in standby records the input (a WAV file here)
// until Stop into the dictaphone folder at each quality, a held FuncPlay makes a short note,
// a chosen but absent card falls back to the internal memory, and a nearly full internal card
// refuses to record.
#include "tests/e2e/cVocamorProcess.h"
#include "tests/e2e/e2e_steps.h"
#include "testsupport/media_probe.h"
#include "testsupport/tone_wav.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace e2e_steps;

const std::string kDictaphone = kRecords + "Записи диктофона/Запись 00001.mp3";
const std::string kNote = kRecords + "Короткие заметки/Запись 00001.mp3";
const std::string kHeader("ID3\x04\x00\x00\x00\x00\x00\x13XDEV\x00\x00\x00\x09\x00\x00\x03KVRA302\x00", 29);

class RecorderE2e : public ::testing::Test {
protected:
  RecorderE2e()
  {
    m_vocamor.root.writeFile("/input.wav", toneWav(44100, 1, 2));
    m_vocamor.setEnvironment("VOCAMOR_AUDIO_IN", m_vocamor.root.hostPath("/input.wav"));
    // Message level, where the recording reports how much it has encoded.
    m_vocamor.root.writeFile("/Internal Card/RUNTIME/loglevel.txt", "3");
  }

  // FuncPlay pressed and let go in standby; the recording runs for `samples` and Stop ends it.
  ::testing::AssertionResult recordUntilStop(uint64_t samples)
  {
    if (!m_vocamor.tap("function+play")) return ::testing::AssertionFailure() << "FuncPlay not sent";
    if (m_vocamor.spoken("MSGID_RECORD_START").empty()) return ::testing::AssertionFailure() << "no start";
    if (!encodedAtLeast(m_vocamor, samples)) return ::testing::AssertionFailure() << "nothing encoded";
    // Stop stays held until the recording is filed: the loop sees it however busy it is.
    if (m_vocamor.control.command("press stop") != "OK") return ::testing::AssertionFailure() << "Stop not sent";
    const bool filed = !m_vocamor.spoken("MSGID_REC_FINISHED").empty();
    m_vocamor.control.command("release");
    return filed ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "not filed";
  }

  bool startsWithHeader(const std::string& devicePath) const
  {
    return m_vocamor.root.readFile(devicePath).compare(0, kHeader.size(), kHeader) == 0;
  }

  cVocamorProcess m_vocamor;
};

}  // namespace

struct sQuality {
  int quality;
  int bitrate;
  int rate;
};

class RecorderQualityE2e : public RecorderE2e, public ::testing::WithParamInterface<sQuality> {};

TEST_P(RecorderQualityE2e, FuncPlayRecordsTheDictaphoneUntilStop)
{
  const sQuality q = GetParam();
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"voice_quality", q.quality}}));
  ASSERT_TRUE(recordUntilStop(static_cast<uint64_t>(q.rate)));

  ASSERT_TRUE(m_vocamor.root.exists(kDictaphone));
  EXPECT_TRUE(startsWithHeader(kDictaphone));
  EXPECT_FALSE(m_vocamor.root.exists(kRecords + "REC.tmp"));
  std::map<std::string, std::string> info = probe(m_vocamor.root.hostPath(kDictaphone));
  EXPECT_EQ(info["sample_rate"], std::to_string(q.rate));
  EXPECT_EQ(info["bit_rate"], std::to_string(q.bitrate * 1000));
  EXPECT_EQ(info["channels"], "2");
  // At least the second the recording ran before Stop, and as long as the frames written make.
  const double duration = std::stod(info["duration"].empty() ? "0" : info["duration"]);
  const double bytes = static_cast<double>(m_vocamor.root.readFile(kDictaphone).size() - kHeader.size());
  EXPECT_GE(duration, 1.0);
  // The log that tells the test the second has passed is written with some delay.
  EXPECT_LT(duration, 60.0);
  EXPECT_NEAR(duration, bytes * 8 / (q.bitrate * 1000), 0.1);
}

INSTANTIATE_TEST_SUITE_P(Qualities, RecorderQualityE2e,
                         ::testing::Values(sQuality{0, 32, 22050}, sQuality{1, 64, 48000}, sQuality{2, 320, 48000}),
                         [](const ::testing::TestParamInfo<sQuality>& info) {
                           return "Quality" + std::to_string(info.param.quality);
                         });

TEST_F(RecorderE2e, HeldFuncPlayMakesAShortNoteThatEndsOnRelease)
{
  ASSERT_TRUE(m_vocamor.startInAdvancedControl());
  ASSERT_EQ(m_vocamor.control.command("press function+play"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_RECORD_START"), "");
  ASSERT_TRUE(encodedAtLeast(m_vocamor, 22050));
  ASSERT_EQ(m_vocamor.control.command("release"), "OK");
  ASSERT_NE(m_vocamor.spoken("MSGID_REC_FINISHED"), "");
  EXPECT_TRUE(m_vocamor.root.exists(kNote));
  EXPECT_TRUE(startsWithHeader(kNote));
  EXPECT_FALSE(m_vocamor.root.exists(kDictaphone));
  EXPECT_GE(std::stod(probe(m_vocamor.root.hostPath(kNote))["duration"]), 0.5);
}

TEST_F(RecorderE2e, AnAbsentCardChosenFallsBackToTheInternalMemory)
{
  ASSERT_TRUE(m_vocamor.startInAdvancedControl({{"recmedia", 1}}));
  ASSERT_TRUE(recordUntilStop(22050));
  EXPECT_TRUE(m_vocamor.root.exists(kDictaphone));
  EXPECT_TRUE(startsWithHeader(kDictaphone));
}

TEST_F(RecorderE2e, UnderAHundredMebibytesFreeNothingIsRecorded)
{
  m_vocamor.setEnvironment("VOCAMOR_INTERNAL_FREE_BYTES", std::to_string(50u << 20));
  ASSERT_TRUE(m_vocamor.setSetting("control_mode", 0));
  ASSERT_TRUE(m_vocamor.start());
  // The start offers to clean the download cache; declined.
  ASSERT_NE(m_vocamor.spoken("MSGID_CONFIRM_PLEASE"), "");
  ASSERT_TRUE(m_vocamor.tap("stop"));
  ASSERT_NE(m_vocamor.spoken("MSGID_SIVRA_READY"), "");
  ASSERT_NE(m_vocamor.spoken("MSGID_MODE_BOOKS"), "");
  ASSERT_TRUE(m_vocamor.tap("function+play"));
  ASSERT_NE(m_vocamor.spoken("MSGID_REC_ERROR"), "");
  for (const std::string& line : m_vocamor.transcript.allLines())
    EXPECT_EQ(line.find("MSGID_RECORD_START"), std::string::npos) << line;
  EXPECT_FALSE(m_vocamor.root.exists(kDictaphone));
  EXPECT_FALSE(m_vocamor.root.exists(kRecords + "REC.tmp"));
}
