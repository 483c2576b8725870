/*
 * Checks SapvoxVoice against the running synthesiser: the settings it derives, the audio blocks
 * and word events it sends to a recording site, and its silence when it could not start. Each test
 * builds a voice from the fixture's .ini, some after rewriting or removing that file, which must
 * happen before the constructor reads it. Settings are read back through setting(), so the values
 * compared are those the synthesiser holds.
 */
#include "sapvox/tests/sapvox_fixture.h"
#include "sapvox/voice/SapvoxVoice.h"

#include <algorithm>

using namespace sapvoxtest;

namespace {

using cSapvoxVoiceTest = cSapvoxTest;

// The caller's offset, an item's adjustment, and the speed expected for their sum.
struct sRateCase {
  int offset;
  long adjustment;
  int speed;
};

TEST_F(cSapvoxVoiceTest, RateIsTheTableEntryOfTheClampedSum)
{
  SapvoxVoice voice(kIniW);
  ASSERT_TRUE(voice.hasInstance());
  // 5 + 3 = 8 picks table index 18, which is 241; -10 + 4 = -6 picks index 4, which is 52. Sums
  // beyond 10 either way stop at the ends, 33 and 300.
  const sRateCase cases[] = {{0, 12, 300}, {0, -15, 33}, {0, 0, 100}, {0, 1, 112},  {0, -1, 90},
                             {5, 3, 241},  {-10, 4, 52}, {10, 10, 300}, {0, 2000000000, 300}};
  for (const sRateCase& rate : cases) {
    voice.setRateOffset(rate.offset);
    voice.setRate(rate.adjustment);
    EXPECT_EQ(voice.setting(BABILE_SETTING_SPEED), rate.speed) << rate.offset << " + " << rate.adjustment;
  }
  // The offset is clamped when stored, not just when it is used.
  voice.setRateOffset(-40);
  EXPECT_EQ(voice.rateOffset(), -10);
}

TEST_F(cSapvoxVoiceTest, VolumeIsScaledByTheBaseVolume)
{
  SapvoxVoice voice(kIniW);
  ASSERT_TRUE(voice.hasInstance());
  EXPECT_EQ(voice.baseVolume(), 100);
  // 80 * 50 / 100 = 40.
  voice.setBaseVolume(50);
  voice.setVolume(80);
  EXPECT_EQ(voice.setting(BABILE_SETTING_VOLUME), 40);
  voice.setBaseVolume(500);
  EXPECT_EQ(voice.baseVolume(), 100);
  // A base of 500 was stored as 100, so 250 scales to 250 and is then cut to the maximum of 100.
  voice.setVolume(250);
  EXPECT_EQ(voice.setting(BABILE_SETTING_VOLUME), 100);
  // 10 * 33 / 100 is 3.3, and the integer division drops the fraction.
  voice.setBaseVolume(33);
  voice.setVolume(10);
  EXPECT_EQ(voice.setting(BABILE_SETTING_VOLUME), 3);
}

TEST_F(cSapvoxVoiceTest, StartsWithTheFixedSettings)
{
  testing::internal::CaptureStdout();
  SapvoxVoice voice(kIniW);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "INITIALIZATION OK\n");
  EXPECT_EQ(voice.setting(BABILE_SETTING_13), 5);
  EXPECT_EQ(voice.setting(BABILE_SETTING_MODE), 0);
  EXPECT_EQ(voice.setting(BABILE_SETTING_63), 11);
}

TEST_F(cSapvoxVoiceTest, SelectorVoiceSetsModeBit)
{
  // An SLV entry counts as a synthesis database and sets bit 2 in the mode, which is otherwise 0.
  m_root.writeFile(kIni, "SLV \"rur.mbr\" [FILE]\r\n");
  SapvoxVoice voice(kIniW);
  ASSERT_TRUE(voice.hasInstance());
  EXPECT_EQ(voice.setting(BABILE_SETTING_MODE), 2);
}

TEST_F(cSapvoxVoiceTest, LongTextArrivesInBlocksThenTheFlush)
{
  SapvoxVoice voice(kIniW);
  ASSERT_TRUE(voice.hasInstance());
  std::wstring text;
  std::vector<uint32_t> starts;
  std::vector<uint32_t> offsets;
  std::vector<uint32_t> lengths;
  // Words start at 0, 7, 14 and so on. Source offsets are 1000 higher, so an event that reported
  // the position in the text instead would be noticed.
  for (int i = 0; i < 40; ++i) {
    if (!text.empty()) text += L' ';
    starts.push_back(static_cast<uint32_t>(text.size()));
    offsets.push_back(1000 + static_cast<uint32_t>(text.size()));
    lengths.push_back(6);
    text += L"восемь";
  }
  cRecordingSite* output = site();
  // A start other than 0 shows that offsets continue from the caller's count.
  uint64_t audioOffset = 4;
  voice.speak(text.c_str(), text.size(), starts, offsets, lengths, output, audioOffset);
  const std::vector<ULONG> sizes = output->writeSizes();
  ASSERT_GT(sizes.size(), 3u);
  // 5000 samples of two bytes make a full block of 10000 bytes; blocks without samples are not
  // written.
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](ULONG size) { return size > 0 && size <= 10000; }));
  EXPECT_GE(std::count(sizes.begin(), sizes.end(), 10000u), 3);
  EXPECT_EQ(audioOffset, 4 + output->bytesWritten());
  // Every word found its item, in order, at the audio written before it. (A position that
  // starts no item gives an event of 0 and 0, which the synthesiser may add.)
  std::vector<sSiteEvent> words = eventsOf(*output, SPEI_WORD_BOUNDARY);
  std::erase_if(words, [](const sSiteEvent& event) { return event.wParam == 0; });
  ASSERT_EQ(words.size(), 40u);
  uint64_t last = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    EXPECT_EQ(words[i].lParam, static_cast<LPARAM>(offsets[i]));
    EXPECT_EQ(words[i].wParam, 6u);
    EXPECT_GE(words[i].audioOffset, std::max<uint64_t>(last, 4));
    last = words[i].audioOffset;
  }
  // The last word lies beyond the first block, so the offset did advance during the call.
  EXPECT_GT(last, 4u + 10000u);
}

TEST_F(cSapvoxVoiceTest, CharactersOutsideTheCodePageKeepWordPositions)
{
  SapvoxVoice voice(kIniW);
  ASSERT_TRUE(voice.hasInstance());
  // "中" has no Windows-1251 byte; it stays one character wide.
  const std::wstring text = L"слово中 ещё";
  cRecordingSite* output = site();
  uint64_t audioOffset = 0;
  voice.speak(text.c_str(), text.size(), {0, 7}, {10, 17}, {6, 3}, output, audioOffset);
  std::vector<std::pair<LPARAM, WPARAM>> words;
  for (const sSiteEvent& event : eventsOf(*output, SPEI_WORD_BOUNDARY)) {
    if (event.wParam != 0) words.emplace_back(event.lParam, event.wParam);
  }
  EXPECT_EQ(words, (std::vector<std::pair<LPARAM, WPARAM>>{{10, 6}, {17, 3}}));
}

TEST_F(cSapvoxVoiceTest, VoiceWithoutInstanceSpeaksNothing)
{
  m_root.remove(kIni);
  testing::internal::CaptureStdout();
  SapvoxVoice voice(kIniW);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_FALSE(voice.hasInstance());
  EXPECT_NE(log.find("INIT FILE"), std::string::npos);
  EXPECT_NE(log.find("NOT FOUND"), std::string::npos);
  cRecordingSite* output = site();
  // A nonzero count shows that it is handed back unchanged, not reset.
  uint64_t audioOffset = 8;
  voice.speak(L"слово", 5, {0}, {0}, {5}, output, audioOffset);
  EXPECT_EQ(audioOffset, 8u);
  EXPECT_EQ(output->bytesWritten(), 0u);
  voice.setRate(3);
  // Without an instance setRate does nothing and setting() answers -1.
  EXPECT_EQ(voice.setting(BABILE_SETTING_SPEED), -1);
}

TEST_F(cSapvoxVoiceTest, VoiceWithoutSynthesisDatabaseHasNoInstance)
{
  // The entry loads, but BNF is not one of the names accepted as a synthesis database: MBR, SLV or
  // SLL.
  m_root.writeFile(kIni, "BNF \"rur.bnf\"\r\n");
  testing::internal::CaptureStdout();
  SapvoxVoice voice(kIniW);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Can't open VOICE database\n");
  EXPECT_FALSE(voice.hasInstance());
}

}  // namespace
