/*
 * Tests the engine against a recording site, which keeps the events and audio it receives and can
 * post actions or fail a chosen call. The split tests compare the item texts that sentencesOf
 * collects from a fragment list. The others call Speak and check its result, the events with their
 * source positions and audio offsets, and the number of bytes. Tests that examine spoken audio use
 * voicedEngine(); engine() serves for cutting, silence, bookmarks and arguments.
 */
#include "sapvox/tests/sapvox_fixture.h"

#include <algorithm>
#include <cstdlib>

using namespace sapvoxtest;

namespace {

using Sentences = std::vector<std::vector<std::wstring>>;

// One text and the sentences expected from it, each a list of item texts. `name` becomes part of
// the test's name, so it must be unique and free of blanks and punctuation.
struct sSplitCase {
  const char* name;
  std::wstring text;
  Sentences expected;
};

class cSapvoxSentenceSplitTest : public cSapvoxTest, public ::testing::WithParamInterface<sSplitCase> {};

TEST_P(cSapvoxSentenceSplitTest, CutsAsTheSynthesiserNeeds)
{
  cFragments fragments;
  fragments.speak(GetParam().text);
  EXPECT_EQ(sentencesOf(*engine(), fragments.list()), GetParam().expected);
}

// In StopThenParenthesisEndsSentence the stop ends the sentence although ")" is the token's last
// character. The lone marks are tokens of one character, which are not split and so end nothing by
// themselves; at the end of the text a lone stop still counts as the final one. BlanksOfEveryKind
// gets no added stop, because blanks follow the last word and it does not reach the fragment's
// end.
INSTANTIATE_TEST_SUITE_P(
    Texts, cSapvoxSentenceSplitTest,
    ::testing::Values(
        sSplitCase{"FinalStopAdded", L"Привет мир", {{L"Привет", L"мир", L"."}}},
        sSplitCase{"OwnStopKept", L"Привет мир!", {{L"Привет", L"мир", L"!"}}},
        sSplitCase{"OpeningAndComma", L"(слово, да.", {{L"(", L"слово", L",", L"да", L"."}}},
        sSplitCase{"StopThenParenthesisEndsSentence", L"слово.) дальше", {{L"слово", L".", L")"}, {L"дальше", L"."}}},
        sSplitCase{"LoneStopInsideIsNoEnd", L"раз . два", {{L"раз", L".", L"два", L"."}}},
        sSplitCase{"LoneStopAtTheEnd", L"раз .", {{L"раз", L"."}}},
        sSplitCase{"LoneParenthesisInside", L"раз ( два", {{L"раз", L"(", L"два", L"."}}},
        sSplitCase{"LoneParenthesisAtTheEnd", L"раз (", {{L"раз", L"(", L"."}}},
        sSplitCase{"InnerApostrophe", L"don't 'quoted'", {{L"don_t", L"'", L"quoted", L"'", L"."}}},
        sSplitCase{"SeveralSentences", L"Раз. Два? Три", {{L"Раз", L"."}, {L"Два", L"?"}, {L"Три", L"."}}},
        sSplitCase{"BlanksOfEveryKind", L"\tраз\r\nдва  ", {{L"раз", L"два"}}},
        sSplitCase{"OnlyBlanks", L" \t ", {}}),
    [](const ::testing::TestParamInfo<sSplitCase>& info) { return std::string(info.param.name); });

using cSapvoxEngineSpeakTest = cSapvoxTest;

TEST_F(cSapvoxEngineSpeakTest, FragmentIsReadWithinItsLength)
{
  cFragments fragments;
  // "Привет" has 6 characters, so the rest lies beyond the fragment's length, and the word gets
  // the stop that closes a text.
  fragments.speakPart(L"Привет мир", 6);
  EXPECT_EQ(sentencesOf(*engine(), fragments.list()), (Sentences{{L"Привет", L"."}}));
  // A NUL inside the length ends the caller's text there.
  cFragments withNul;
  // The length keeps the NUL in the string: 7 characters, the NUL and 3 more make 11.
  withNul.speak(std::wstring(L"раз два\0три", 11));
  EXPECT_EQ(sentencesOf(*engine(), withNul.list()), (Sentences{{L"раз", L"два", L"."}}));
}

TEST_F(cSapvoxEngineSpeakTest, ItemsKeepTheirSourcePositions)
{
  cFragments fragments;
  fragments.speak(L"(раз, два");
  SapvoxEngine* made = engine();
  // The engine is driven directly here, because the positions are needed and not just the item
  // texts.
  made->beginSentences(fragments.list());
  ASSERT_TRUE(made->nextSentence());
  std::vector<std::pair<uint32_t, uint32_t>> positions;
  for (const SentenceItem& item : made->items()) positions.emplace_back(item.sourceOffset, item.sourceLength);
  // "(", "раз", ",", "два", and the added stop at the last character.
  EXPECT_EQ(positions, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1}, {1, 3}, {4, 1}, {6, 3}, {8, 1}}));
}

TEST_F(cSapvoxEngineSpeakTest, SpeechGivesSentenceAndWordEventsInOrder)
{
  SapvoxEngine* made = voicedEngine();
  cFragments fragments;
  fragments.speak(L"Раз два. Три четыре");
  cRecordingSite* output = site();
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  const std::vector<sSiteEvent> sentences = eventsOf(*output, SPEI_SENTENCE_BOUNDARY);
  ASSERT_EQ(sentences.size(), 2u);
  EXPECT_EQ(sentences[0].lParam, 0);
  // "Раз два." covers 8 characters. The second sentence starts at 9, behind the blank, and has 10;
  // its added stop lies on the last letter and adds none.
  EXPECT_EQ(sentences[0].wParam, 8u);
  EXPECT_EQ(sentences[0].audioOffset, 0u);
  EXPECT_EQ(sentences[1].lParam, 9);
  EXPECT_EQ(sentences[1].wParam, 10u);
  // The second boundary is stamped after the audio of the first sentence.
  EXPECT_GT(sentences[1].audioOffset, 0u);
  std::vector<std::pair<LPARAM, WPARAM>> words;
  uint64_t lastOffset = 0;
  for (const sSiteEvent& event : eventsOf(*output, SPEI_WORD_BOUNDARY)) {
    if (event.wParam == 0) continue;  // a position of the synthesiser's own (the added stop)
    words.emplace_back(event.lParam, event.wParam);
    // Word events may share an audio offset but must not go back.
    EXPECT_GE(event.audioOffset, lastOffset);
    lastOffset = event.audioOffset;
  }
  EXPECT_EQ(words, (std::vector<std::pair<LPARAM, WPARAM>>{{0, 3}, {4, 3}, {9, 3}, {13, 6}}));
  // 22050 bytes are half a second of sound, and an even count means whole 16-bit samples.
  EXPECT_GT(output->bytesWritten(), 22050u);
  EXPECT_EQ(output->bytesWritten() % 2, 0u);
}

TEST_F(cSapvoxEngineSpeakTest, SilenceWritesZerosInSmallChunks)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  // The bookmark shows through its offset that the silence was counted in the audio position.
  fragments.silence(1000).bookmark(L"after");
  cRecordingSite* output = site();
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  const std::vector<uint8_t> audio = output->audio();
  EXPECT_EQ(audio.size(), 44100u);
  EXPECT_TRUE(std::all_of(audio.begin(), audio.end(), [](uint8_t byte) { return byte == 0; }));
  const std::vector<ULONG> sizes = output->writeSizes();
  // 44100 bytes make 44 pieces of 1000 and a last one of 100.
  EXPECT_EQ(sizes.size(), 45u);
  EXPECT_TRUE(std::all_of(sizes.begin(), sizes.end(), [](ULONG size) { return size <= 1000; }));
  const std::vector<sSiteEvent> bookmarks = eventsOf(*output, SPEI_TTS_BOOKMARK);
  ASSERT_EQ(bookmarks.size(), 1u);
  EXPECT_EQ(bookmarks[0].audioOffset, 44100u);
}

TEST_F(cSapvoxEngineSpeakTest, LongSilenceIsCountedIn64Bits)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  // 200 s: SilenceMSecs x 22050 no longer fits in 32 bits.
  fragments.silence(200000);
  cRecordingSite* output = site();
  // Only the byte count matters here, so the 8,820,000 bytes need not be kept.
  output->keepAudio(false);
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  EXPECT_EQ(output->bytesWritten(), 200u * 44100u);
}

TEST_F(cSapvoxEngineSpeakTest, BookmarkCarriesItsNumberAndText)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  // A number, a text without one, and a number with something behind it: the event's wParam must
  // be 12, 0 and -3, while the text is passed on whole.
  fragments.bookmark(L"12").bookmark(L"глава").bookmark(L"-3x");
  cRecordingSite* output = site();
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  const std::vector<sSiteEvent> bookmarks = eventsOf(*output, SPEI_TTS_BOOKMARK);
  ASSERT_EQ(bookmarks.size(), 3u);
  EXPECT_EQ(bookmarks[0].wParam, 12u);
  EXPECT_EQ(bookmarks[0].text, L"12");
  EXPECT_EQ(bookmarks[0].lParamType, SPET_LPARAM_IS_STRING);
  EXPECT_EQ(bookmarks[1].wParam, 0u);
  EXPECT_EQ(bookmarks[1].text, L"глава");
  // wParam is unsigned, so it is cast back before the comparison with a negative number.
  EXPECT_EQ(static_cast<long>(bookmarks[2].wParam), -3);
}

// The audio before and after the bookmark of "Привет" <bookmark> "мир", the bookmark having
// the given rate and volume.
struct sAroundBookmark {
  // Bytes written by the time of the bookmark event, which is the audio of the first call.
  uint64_t before = 0;
  // The largest absolute sample value within those bytes.
  int peakBefore = 0;
  uint64_t total = 0;
  size_t sentences = 0;
};

class cSapvoxBookmarkSpeechTest : public cSapvoxTest {
protected:
  // Speaks the three fragments and measures the audio on both sides of the bookmark. Only the
  // bookmark gets the rate and volume, so a change in the first part can come from nowhere else.
  sAroundBookmark speakAround(long rate, ULONG volume)
  {
    SapvoxEngine* made = voicedEngine();
    cFragments fragments;
    fragments.speak(L"Привет ").bookmark(L"1", rate, volume).speak(L" мир");
    cRecordingSite* output = site();
    EXPECT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
    sAroundBookmark result;
    const std::vector<sSiteEvent> bookmarks = eventsOf(*output, SPEI_TTS_BOOKMARK);
    EXPECT_EQ(bookmarks.size(), 1u);
    // The lines below read the first bookmark, so without one the empty result is returned.
    if (bookmarks.empty()) return result;
    result.before = bookmarks[0].audioOffset;
    result.total = output->bytesWritten();
    result.sentences = eventsOf(*output, SPEI_SENTENCE_BOUNDARY).size();
    const std::vector<uint8_t> audio = output->audio();
    for (size_t i = 0; i + 1 < result.before; i += 2) {
      // Samples are stored low byte first. Widening to int gives -32768 an absolute value too.
      const auto sample = static_cast<int16_t>(audio[i] | (audio[i + 1] << 8));
      result.peakBefore = std::max(result.peakBefore, std::abs(int{sample}));
    }
    return result;
  }
};

TEST_F(cSapvoxBookmarkSpeechTest, SpeechAroundABookmarkIsTwoCallsTheFirstInTheBookmarksState)
{
  const sAroundBookmark plain = speakAround(0, 100);
  // The same text with a faster and quieter bookmark, compared with the plain run.
  const sAroundBookmark fastQuiet = speakAround(10, 50);
  // One sentence; the bookmark falls between the audio of the two calls.
  EXPECT_EQ(plain.sentences, 1u);
  EXPECT_GT(plain.before, 0u);
  EXPECT_GT(plain.total, plain.before);
  // The first call is spoken at the bookmark's rate and volume, the second is not.
  EXPECT_LT(fastQuiet.before * 2, plain.before);
  EXPECT_LT(fastQuiet.peakBefore * 10, plain.peakBefore * 6);
  EXPECT_GT(fastQuiet.peakBefore * 10, plain.peakBefore * 4);
  const uint64_t plainAfter = plain.total - plain.before;
  const uint64_t fastAfter = fastQuiet.total - fastQuiet.before;
  // The second part may differ by less than a tenth, as the bookmark's state must not reach it.
  EXPECT_GT(fastAfter * 10, plainAfter * 9);
  EXPECT_LT(fastAfter * 10, plainAfter * 11);
}

TEST_F(cSapvoxEngineSpeakTest, SkipIsAcknowledgedWithNothingSkipped)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  fragments.speak(L"Раз. Два.");
  cRecordingSite* output = site();
  sSiteAction skip;
  skip.flags = SPVES_SKIP;
  // The site asks for one sentence to be skipped; the engine must report 0 and still announce
  // both.
  skip.skipItems = 1;
  output->post(skip);
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  EXPECT_EQ(output->completedSkips(), std::vector<long>{0});
  EXPECT_EQ(eventsOf(*output, SPEI_SENTENCE_BOUNDARY).size(), 2u);
}

TEST_F(cSapvoxEngineSpeakTest, RateAndVolumeActionsReachTheVoiceClamped)
{
  SapvoxEngine* made = voicedEngine();
  cFragments fragments;
  // A bookmark alone is enough, since Speak passes on the rate and volume before it looks at the
  // text.
  fragments.bookmark(L"1");
  sSiteAction action;
  action.flags = SPVES_RATE | SPVES_VOLUME;
  action.rate = 12;
  action.volume = 150;
  cRecordingSite* first = site();
  first->post(action);
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), first), S_OK);
  // The rate 12 is held at 10 and the volume 150 at 100; the second call below uses values within
  // the range, which arrive unchanged.
  EXPECT_EQ(made->voice()->rateOffset(), 10);
  EXPECT_EQ(made->voice()->baseVolume(), 100);
  action.rate = -4;
  action.volume = 30;
  cRecordingSite* second = site();
  second->post(action);
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), second), S_OK);
  EXPECT_EQ(made->voice()->rateOffset(), -4);
  EXPECT_EQ(made->voice()->baseVolume(), 30);
  // They stay in the voice for the next Speak.
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), site()), S_OK);
  EXPECT_EQ(made->voice()->rateOffset(), -4);
}

TEST_F(cSapvoxEngineSpeakTest, AbortStopsWithinSilence)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  fragments.silence(10000).bookmark(L"never");
  cRecordingSite* output = site();
  sSiteAction abort;
  abort.flags = SPVES_ABORT;
  // 5000 is a multiple of the 1000 byte piece, so the abort is seen before the sixth piece and the
  // count is exact. The whole silence would take 441000 bytes.
  output->postAt(eSiteTrigger::eAudioBytes, 5000, abort);
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  EXPECT_EQ(output->bytesWritten(), 5000u);
  // The abort ends the item loop as well, so the bookmark behind the silence is not sent.
  EXPECT_TRUE(eventsOf(*output, SPEI_TTS_BOOKMARK).empty());
}

TEST_F(cSapvoxEngineSpeakTest, AbortAfterTheSentenceBoundaryStopsBeforeTheFirstItem)
{
  SapvoxEngine* made = voicedEngine();
  cFragments fragments;
  fragments.speak(L"Раз. Два.");
  cRecordingSite* output = site();
  sSiteAction abort;
  abort.flags = SPVES_ABORT;
  // The first event is the sentence boundary, so the abort arrives between it and the first item,
  // where outputSentences looks at the actions again.
  output->postAt(eSiteTrigger::eEvents, 1, abort);
  ASSERT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), S_OK);
  EXPECT_EQ(output->events().size(), 1u);
  EXPECT_EQ(output->bytesWritten(), 0u);
}

// A site call that is to fail, and the action that makes Speak use it. SPVES_CONTINUE means that
// no action is posted, because the call is made anyway.
struct sFailureCase {
  const char* name;
  eSiteCall call;
  DWORD action;
};

class cSapvoxSiteFailureTest : public cSapvoxTest, public ::testing::WithParamInterface<sFailureCase> {};

// Each of these calls comes before a sentence is played, so its failure must end Speak with no
// audio written.
TEST_P(cSapvoxSiteFailureTest, FailedSiteCallEndsSpeakBeforeAnyOutput)
{
  SapvoxEngine* made = voicedEngine();
  cFragments fragments;
  fragments.speak(L"Раз.").silence(100);
  cRecordingSite* output = site();
  // Speak must hand back exactly this code, which shows that the site's failure is passed through
  // unchanged.
  const HRESULT failure = static_cast<HRESULT>(0x80070020u);
  output->failCall(GetParam().call, failure);
  if (GetParam().action != SPVES_CONTINUE) {
    sSiteAction action;
    action.flags = GetParam().action;
    output->post(action);
  }
  EXPECT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), failure);
  EXPECT_EQ(output->bytesWritten(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Calls, cSapvoxSiteFailureTest,
    ::testing::Values(sFailureCase{"SentenceBoundary", eSiteCall::eAddEvents, SPVES_CONTINUE},
                      sFailureCase{"GetRate", eSiteCall::eGetRate, SPVES_RATE},
                      sFailureCase{"GetVolume", eSiteCall::eGetVolume, SPVES_VOLUME},
                      sFailureCase{"GetSkipInfo", eSiteCall::eGetSkipInfo, SPVES_SKIP},
                      sFailureCase{"CompleteSkip", eSiteCall::eCompleteSkip, SPVES_SKIP}),
    [](const ::testing::TestParamInfo<sFailureCase>& info) { return std::string(info.param.name); });

TEST_F(cSapvoxEngineSpeakTest, FailedSilenceWriteEndsSpeakAfterItsSentence)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  // The silence is the sentence's last result that comes from the site.
  fragments.bookmark(L"1").silence(100).speak(L"Раз. Два.");
  cRecordingSite* output = site();
  output->failCall(eSiteCall::eWrite, E_FAIL);
  EXPECT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), output), E_FAIL);
  EXPECT_EQ(eventsOf(*output, SPEI_SENTENCE_BOUNDARY).size(), 1u);
}

TEST_F(cSapvoxEngineSpeakTest, BadArgumentsSpeakNothing)
{
  SapvoxEngine* made = engine();
  cFragments fragments;
  fragments.speak(L"Раз.");
  // Site and fragments are both checked before anything else happens, so no event goes out in
  // either case.
  EXPECT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, fragments.list(), nullptr), E_INVALIDARG);
  cRecordingSite* output = site();
  EXPECT_EQ(made->Speak(0, SPDFID_WaveFormatEx, nullptr, nullptr, output), E_INVALIDARG);
  EXPECT_TRUE(output->events().empty());
}

}  // namespace
