// End to end: the voice registered as the device's voice installation registers it, and another
// program (sapvox-say, its own process) finding the engine through COM and speaking with it.
#include "sapvox/tests/sapvox_fixture.h"
#include "sapvox/tests/sapvox_install.h"
#include "sapvox/tests/sapvox_say_run.h"
#include "testsupport/build_paths.h"

#include <algorithm>

using namespace sapvoxtest;
using namespace sapvoxsay;

namespace {

class cSapvoxSayTest : public cSapvoxTest {
protected:
  void SetUp() override
  {
    cSapvoxTest::SetUp();
    ASSERT_TRUE(sapvoxinstall::installVoice(m_root, build_paths::buildPath("SAPVOX_LIBRARY_PATH").c_str()));
  }

  std::string runSay(const std::string& arguments, int& exitCode)
  {
    return sapvoxsay::runSay(build_paths::buildPath("SAPVOX_SAY").c_str(), m_root.root(), arguments, exitCode);
  }
};

TEST_F(cSapvoxSayTest, AnotherProgramSpeaksWithTheDevicesVoice)
{
  const std::string text = "Добрый день. Сегодня мы проверим, как звучит голос устройства";
  const std::string wavPath = m_root.root() + "/say.wav";
  int exitCode = -1;
  const std::string output = runSay("-o '" + wavPath + "' '" + text + "'", exitCode);
  ASSERT_EQ(exitCode, 0) << output;

  // "Добрый" "день" "Сегодня" "мы" "проверим" "как" "звучит" "голос" "устройства".
  expectSpoken(output, wavPath, text, 2, {0, 7, 13, 21, 24, 34, 38, 45, 51}, m_root.root());
}

TEST_F(cSapvoxSayTest, BookmarkAndSilenceFragmentsReachTheOutput)
{
  const std::string wavPath = m_root.root() + "/marks.wav";
  int exitCode = -1;
  const std::string output = runSay("-o '" + wavPath + "' 'Один.' --bookmark 12 --silence 500 'Два.'", exitCode);
  ASSERT_EQ(exitCode, 0) << output;
  EXPECT_NE(output.find("bookmark audio="), std::string::npos) << output;
  EXPECT_NE(output.find("value=12"), std::string::npos) << output;
  const sWav wav = readWav(wavPath);
  // Half a second of silence lies in the audio: a run of at least 11025 zero samples.
  size_t run = 0;
  size_t longest = 0;
  for (int16_t sample : wav.samples) {
    run = sample == 0 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  EXPECT_GE(longest, 11025u);
}

}  // namespace
